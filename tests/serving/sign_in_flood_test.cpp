// The served program's sign-in under a flood of 100 connections that rotate their addresses,
// while guesses from the administrator's own address have locked it: from a browser that signed
// in there before, the administrator signs in every time; without it, the lock and the flood's
// places hold. The figures are printed for the record.

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "credentials/passwords.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::http_request;
using testing::HttpReply;

constexpr int flood_connections = 100;
constexpr int tries = 10;
const std::string office = "127.0.9.9";
const std::map<std::string, std::string> json = {{"content-type", "application/json"}};

class SignInFlood : public ::testing::Test {
protected:
    SignInFlood()
        : port_(testing::free_port()), served_({testing::quolix_binary()}, testing::service_env(database_, dir_, port_)) {}

    void SetUp() override {
        ASSERT_TRUE(served_.wait_for_err("listening on")) << served_.err();
        database_.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', '" +
                          hash_password("correct horse").value() + "', true)");
    }

    HttpReply sign_in(const std::string& name, const std::string& password, const std::string& from,
                      const std::string& cookie = "") {
        std::map<std::string, std::string> headers = json;
        if (!cookie.empty()) headers["cookie"] = cookie;
        return http_request(port_, "POST", "/api/login", headers,
                            R"({"username":")" + name + R"(","password":")" + password + R"("})", from);
    }

    testing::TestDatabase database_;
    testing::TempDir dir_;
    std::uint16_t port_;
    testing::Child served_;
};

TEST_F(SignInFlood, AKnownDeviceSignsInThroughAFloodAndALockOfItsAddress) {
    const HttpReply first = sign_in("anna", "correct horse", office);
    ASSERT_EQ(first.status, 200) << first.body;
    std::string device;
    for (const std::string& cookie : first.set_cookies) {
        if (cookie.starts_with("quolix_device=")) device = cookie.substr(0, cookie.find(';'));
    }
    ASSERT_FALSE(device.empty()) << "the browser is a known device from here on";
    // Ten guesses made from the office's address lock it for every name.
    database_.execute("INSERT INTO sign_in_refusals (username, address) SELECT 'guess' || n, '" + office +
                      "' FROM generate_series(1, 10) AS n");

    // Each flood connection comes from an address of its own, and the next from the next. Its
    // refusals are lines on the service's standard error, read all the while.
    std::atomic<bool> flooding{true};
    std::thread reading([&] {
        while (flooding) {
            served_.drain();
            std::this_thread::sleep_for(50ms);
        }
    });
    std::atomic<int> turned_away{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < flood_connections; ++c) {
        flood.emplace_back([&, c] {
            for (int n = 0; flooding; ++n) {
                const int k = n * flood_connections + c;
                const std::string from = fmt::format("127.{}.{}.{}", 10 + k / 62'500, k / 250 % 250, k % 250 + 1);
                const int status = sign_in("guess" + std::to_string(k), "x", from).status;
                (status == 503 ? turned_away : refused)++;
                // Enough to take a place again as soon as one is free, and to leave the machine
                // some room beside the test.
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (turned_away < flood_connections && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(turned_away.load(), flood_connections) << "the flood fills the places";

    int signed_in = 0;
    std::map<int, int> without_device;
    for (int i = 0; i < tries; ++i) {
        signed_in += sign_in("anna", "correct horse", office, device).status == 200;
        ++without_device[sign_in("anna", "correct horse", office).status];
    }
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    reading.join();

    std::cout << "a flood of " << flood_connections << " rotating connections: " << refused << " refused, " << turned_away
              << " turned away; from the known device " << signed_in << " of " << tries
              << " signed in; without it " << without_device[401] << " locked, " << without_device[503]
              << " turned away\n";
    EXPECT_EQ(signed_in, tries) << "neither the flood nor the lock keeps the known device out";
    EXPECT_EQ(without_device[200], 0) << "the lock and the places hold for everybody else";
}

}  // namespace
}  // namespace quolix
