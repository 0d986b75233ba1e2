// The suite's own main: without an Asterisk to test against it runs nothing and ends with 77,
// which ctest reports as skipped; otherwise the office is started before the first case and
// stopped after the last. Either way it keeps an account of its cases for scripts/test, which
// ends its run with it.

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "real_asterisk/office.hpp"

namespace {

namespace real = quolix::testing::real;

// The status ctest's SKIP_RETURN_CODE names for this suite.
constexpr int skipped = 77;

// Set when the Asterisk found cannot run on this machine at all.
bool cannot_run = false;

// How many of the suite's cases ran and how each ended, or why none could run, in the file that
// QUOLIX_TEST_ASTERISK_SUMMARY names (nothing is written without it). Written as the suite
// starts, again after every case and at its end, so that a suite stopped on the way (a time limit,
// a crash) still says how far it came.
class CaseAccount : public ::testing::EmptyTestEventListener {
public:
    static std::optional<std::filesystem::path> file_from_environment() {
        const char* named = std::getenv("QUOLIX_TEST_ASTERISK_SUMMARY");
        if (named == nullptr || *named == '\0') return std::nullopt;
        return std::filesystem::path(named);
    }

    CaseAccount(std::filesystem::path file, std::filesystem::path bundle)
        : file_(std::move(file)), bundle_(std::move(bundle)) {}

    // None of the cases can run, for the reason given.
    static void none_ran(const std::filesystem::path& file, std::string why) {
        while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
        write(file, "real-Asterisk cases: none ran: " + why + "\n");
    }

    // The office did not start: no case runs, and the account says why.
    void office_failed(std::string why) { why_none_ = std::move(why); }

    void OnTestProgramStart(const ::testing::UnitTest& unit) override { tell(unit, false); }
    // Counted here as each case ends: GoogleTest's own counts take a case not run yet as passed.
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult& result = *info.result();
        if (result.Skipped()) {
            ++skipped_;
        } else if (result.Failed()) {
            ++failed_;
        } else {
            ++passed_;
        }
        tell(*::testing::UnitTest::GetInstance(), false);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override { tell(unit, true); }

private:
    void tell(const ::testing::UnitTest& unit, bool at_the_end) const {
        if (why_none_) {
            none_ran(file_, *why_none_);
            return;
        }
        write(file_, fmt::format("real-Asterisk cases: {} of {} ran{}: {} passed, {} skipped, {} failed\n"
                                 "  against the Asterisk at {}\n",
                                 passed_ + skipped_ + failed_, unit.test_to_run_count(),
                                 at_the_end ? "" : " so far, the suite not at its end", passed_, skipped_, failed_,
                                 bundle_.string()));
    }

    // Replaces the file whole, so that a reader never finds half of an account.
    static void write(const std::filesystem::path& file, const std::string& text) {
        const std::filesystem::path part = file.string() + ".part";
        {
            std::ofstream out(part, std::ios::trunc);
            out << text;
        }
        std::error_code ignored;
        std::filesystem::rename(part, file, ignored);
    }

    std::filesystem::path file_;
    std::filesystem::path bundle_;
    std::optional<std::string> why_none_;
    int passed_ = 0;
    int skipped_ = 0;
    int failed_ = 0;
};

class OfficeEnvironment : public ::testing::Environment {
public:
    OfficeEnvironment(std::filesystem::path bundle, CaseAccount* account)
        : bundle_(std::move(bundle)), account_(account) {}

    void SetUp() override {
        try {
            office_ = std::make_unique<real::Office>(bundle_);
        } catch (const std::exception& e) {
            // An Asterisk built for a processor this machine is not (it stops at its first
            // instruction the processor lacks) is no Asterisk to test against here, as none is.
            if (std::string_view(e.what()).find("Illegal instruction") != std::string_view::npos) {
                cannot_run = true;
                const std::string why =
                    "the Asterisk at " + bundle_.string() + " cannot run on this machine's processor (Illegal instruction)";
                if (account_ != nullptr) account_->office_failed(why);
                std::cout << "real_asterisk SKIPPED: " << why << "\n";
                GTEST_SKIP() << why;
            }
            if (account_ != nullptr) {
                account_->office_failed("the office did not start, so Asterisk could not be tested: " +
                                        std::string(e.what()));
            }
            FAIL() << "the office did not start: " << e.what();
        }
        std::cout << "real Asterisk: " << bundle_.string() << " started in " << office_->asterisk_start().count()
                  << " ms, run folder " << office_->run().string() << "\n";
    }

    void TearDown() override { office_.reset(); }

private:
    std::filesystem::path bundle_;
    CaseAccount* account_;
    std::unique_ptr<real::Office> office_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        const std::optional<std::filesystem::path> account_file = CaseAccount::file_from_environment();
        auto bundle = real::find_asterisk();
        if (!bundle) {
            const std::string why =
                "no Asterisk to test against. Set QUOLIX_TEST_ASTERISK to a folder with the scripts start, rx, phone, "
                "phone-stop and stop (or put it at ../shared/asterisk beside the checkout) and run scripts/test "
                "real_asterisk";
            if (account_file) CaseAccount::none_ran(*account_file, why);
            std::cout << "real_asterisk SKIPPED: " << why << "\n";
            return skipped;
        }
        if (!std::filesystem::exists(*bundle / "start")) {
            const std::string why = "QUOLIX_TEST_ASTERISK names " + bundle->string() + ", which holds no start script";
            if (account_file) CaseAccount::none_ran(*account_file, why);
            std::cerr << why << "\n";
            return 1;
        }
        CaseAccount* account = nullptr;
        if (account_file) {
            account = new CaseAccount(*account_file, *bundle);
            ::testing::UnitTest::GetInstance()->listeners().Append(account);  // owned by GoogleTest from here on
        }
        ::testing::AddGlobalTestEnvironment(new OfficeEnvironment(*bundle, account));
    }
    const int outcome = RUN_ALL_TESTS();
    return cannot_run ? skipped : outcome;
}
