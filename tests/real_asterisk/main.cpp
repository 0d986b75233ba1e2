// The suite's own main: without an Asterisk to test against it runs nothing and ends with 77,
// which ctest reports as skipped; otherwise the office is started before the first case and
// stopped after the last.

#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "real_asterisk/office.hpp"

namespace {

namespace real = quolix::testing::real;

// The status ctest's SKIP_RETURN_CODE names for this suite.
constexpr int skipped = 77;

// Set when the Asterisk found cannot run on this machine at all.
bool cannot_run = false;

class OfficeEnvironment : public ::testing::Environment {
public:
    explicit OfficeEnvironment(std::filesystem::path bundle) : bundle_(std::move(bundle)) {}

    void SetUp() override {
        try {
            office_ = std::make_unique<real::Office>(bundle_);
        } catch (const std::exception& e) {
            // An Asterisk built for a processor this machine is not (it stops at its first
            // instruction the processor lacks) is no Asterisk to test against here, as none is.
            if (std::string_view(e.what()).find("Illegal instruction") != std::string_view::npos) {
                cannot_run = true;
                std::cout << "real_asterisk SKIPPED: the Asterisk at " << bundle_.string()
                          << " cannot run on this machine's processor (Illegal instruction)\n";
                return;
            }
            FAIL() << "the office did not start: " << e.what();
        }
        std::cout << "real Asterisk: " << bundle_.string() << " started in " << office_->asterisk_start().count()
                  << " ms, run folder " << office_->run().string() << "\n";
    }

    void TearDown() override { office_.reset(); }

private:
    std::filesystem::path bundle_;
    std::unique_ptr<real::Office> office_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        auto bundle = real::find_asterisk();
        if (!bundle) {
            std::cout << "real_asterisk SKIPPED: no Asterisk to test against. Set QUOLIX_TEST_ASTERISK to a folder "
                         "with the scripts start, rx, phone, phone-stop and stop (or put it at ../shared/asterisk "
                         "beside the checkout) and run scripts/test real_asterisk\n";
            return skipped;
        }
        if (!std::filesystem::exists(*bundle / "start")) {
            std::cerr << "QUOLIX_TEST_ASTERISK names " << bundle->string() << ", which holds no start script\n";
            return 1;
        }
        ::testing::AddGlobalTestEnvironment(new OfficeEnvironment(*bundle));
    }
    const int outcome = RUN_ALL_TESTS();
    return cannot_run ? skipped : outcome;
}
