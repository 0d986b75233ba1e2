// A large read's memory as the system sees it from outside the served program: reads one after the
// other take again the memory the one before freed, instead of having the system hand it over page
// by page each time (which cost the list of 3,000 extensions two thirds of its time), and once a
// burst of reads is over, what it took goes back to the system.

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "credentials/tokens.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;

constexpr const char* reader = "read-memory-test-reader";
// About 1.2 MB of list: an answer fresh from the system would fault in some 300 pages.
constexpr int extensions = 10000;

// The pages the system first handed the process so far (its minor faults), every thread's.
long long minor_faults(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // After the name: the state is the first field, the minor faults the eighth.
    return std::stoll(values.at(7));
}

class ReadMemory : public ::testing::Test {
protected:
    ReadMemory()
        : port_(testing::free_port()),
          served_({testing::quolix_binary()}, testing::service_env(database_, dir_, port_)) {}

    void SetUp() override {
        ASSERT_TRUE(served_.wait_for_err("listening on")) << served_.err();
        database_.execute(
            "INSERT INTO endpoints (extension, display_name, secret) SELECT (10000 + i)::text, 'Extension ' || i, "
            "'Secret-' || i FROM generate_series(1, " + std::to_string(extensions) + ") AS i");
        database_.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('reader', '" +
                          fingerprint_token(reader) + "', '{read}')");
    }

    // The list of every extension, which must be answered whole.
    void read_list() {
        const testing::HttpReply reply =
            testing::http_request(port_, "GET", "/api/v1/extensions", {{"authorization", std::string("Bearer ") + reader}});
        ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
        ASSERT_GT(reply.body.size(), std::size_t{1} << 20);
    }

    // The memory the process holds that is no file's: what its allocator took.
    long anonymous_kib() const { return testing::status_kib(served_.pid(), "RssAnon"); }

    testing::TestDatabase database_{testing::Schema::migrated};
    testing::TempDir dir_;
    std::uint16_t port_;
    testing::Child served_;
};

TEST_F(ReadMemory, ReadsOneAfterTheOtherTakeAgainWhatTheOneBeforeFreed) {
    for (int i = 0; i < 3; ++i) read_list();
    constexpr int reads = 20;
    const long long before = minor_faults(served_.pid());
    for (int i = 0; i < reads; ++i) read_list();
    const long long per_read = (minor_faults(served_.pid()) - before) / reads;
    // An answer of more than a megabyte fresh from the system is more than 256 pages.
    EXPECT_LT(per_read, 32) << "pages first handed per read";
}

TEST_F(ReadMemory, WhatABurstOfReadsTookGoesBackOnceItIsOver) {
    const long idle = anonymous_kib();
    constexpr int clients = 16;
    std::vector<std::thread> reading;
    for (int c = 0; c < clients; ++c) {
        reading.emplace_back([this] {
            for (int i = 0; i < 5; ++i) read_list();
        });
    }
    for (auto& thread : reading) thread.join();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    long now = anonymous_kib();
    while (now > idle + 4096 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        now = anonymous_kib();
    }
    EXPECT_LE(now, idle + 4096) << "KiB held after the burst, idle at " << idle << " KiB";
}

}  // namespace
}  // namespace quolix
