// The served program handing out a large recording to readers that take it slowly or not at all,
// over HTTP/1.1 and over HTTP/2: each download holds a piece of the file at a time, never the
// file, so the memory of eight of them stays far below the size of one. The figures are printed
// for the record.

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "credentials/tokens.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_database.hpp"
#include "web/file_body.hpp"

#include "h2_client.hpp"
#include "served_service.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::H2Client;

constexpr long kib_per_mib = 1024;  // in KiB, as /proc gives its figures
// The recording: sparse, so that it takes no room on disk, and larger than the whole bound below.
constexpr std::uint64_t recording_size = 32 * 1'048'576;
constexpr int downloads = 8;
const std::string admin_cookie = "quolix_session=anna-session";

class SlowDownloads : public ::testing::Test {
protected:
    SlowDownloads()
        : http_port_(testing::free_port()),
          https_port_(testing::free_port()),
          served_({testing::quolix_binary()}, environment()) {}

    testing::EnvChanges environment() {
        const auto made = testing::make_test_certificate("127.0.0.1", 24h);
        testing::EnvChanges env = testing::service_env(database_, dir_, http_port_);
        env["QUOLIX_HTTPS_ADDR"] = "127.0.0.1:" + std::to_string(https_port_);
        env["QUOLIX_TLS_CERT"] = dir_.write("cert.pem", made.cert_pem).string();
        env["QUOLIX_TLS_KEY"] = dir_.write("key.pem", made.key_pem).string();
        std::filesystem::resize_file(dir_.write("recordings/long.wav", ""), recording_size);
        return env;
    }

    void SetUp() override {
        ASSERT_TRUE(served_.wait_for_err("listening on")) << served_.err();
        database_.execute(
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true);"
            "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
            "', id, now() + interval '1 hour' FROM users WHERE username = 'anna';"
            "INSERT INTO recordings (call_id, file) VALUES ('long-call', 'long.wav')");
        // HTTPS comes up beside the plain listener.
        for (const auto give_up = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < give_up;) {
            try {
                std::vector<std::unique_ptr<H2Client>> one;
                one.push_back(std::make_unique<H2Client>(https_port_));
                return;
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "HTTPS did not come up: " << served_.err();
    }

    long kib(const char* field) { return testing::status_kib(served_.pid(), field); }

    testing::TestDatabase database_;
    testing::TempDir dir_;
    std::uint16_t http_port_;
    std::uint16_t https_port_;
    testing::Child served_;
};

// The streams of all clients that the server refused as not begun.
std::size_t refused_as_not_begun(const std::vector<std::unique_ptr<H2Client>>& clients) {
    std::size_t count = 0;
    for (const auto& client : clients) {
        for (const auto& [id, stream] : client->streams()) count += stream.error == NGHTTP2_REFUSED_STREAM;
    }
    return count;
}

// Reads from the connection until its received bytes hold `wanted` (or ten seconds pass).
bool receive_until(int fd, std::string& received, const std::string& wanted) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    char buffer[4'096];
    while (received.find(wanted) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Over HTTP/1.1 each reader takes the answer's header and its first bytes, and then nothing.
TEST_F(SlowDownloads, ReadersThatStopHoldAPieceEach) {
    std::vector<std::unique_ptr<testing::RawConnection>> readers;
    for (int i = 0; i < downloads; ++i) readers.push_back(std::make_unique<testing::RawConnection>(http_port_));
    testing::reset_peak_kib(served_.pid());
    const long idle = kib("VmRSS");
    for (auto& reader : readers) {
        ASSERT_TRUE(reader->send("GET /api/recording/long-call HTTP/1.1\r\nhost: t\r\ncookie: " + admin_cookie +
                                 "\r\n\r\n"));
    }
    for (auto& reader : readers) {
        std::string received;
        ASSERT_TRUE(receive_until(reader->fd(), received, "\r\n\r\n")) << received;
        EXPECT_EQ(received.rfind("HTTP/1.1 200", 0), 0u) << received;
        EXPECT_NE(received.find("Content-Length: " + std::to_string(recording_size)), std::string::npos) << received;
    }
    const long peak = kib("VmHWM");
    std::cout << downloads << " HTTP/1.1 downloads of " << recording_size / 1'048'576 << " MiB that stopped: resident "
              << idle / kib_per_mib << " MiB idle, " << peak / kib_per_mib << " MiB at the most\n";
    EXPECT_LT(peak - idle, 16 * kib_per_mib) << "idle at " << idle << " KiB";
}

// Over HTTP/2 each stream opens a window of a kilobyte and never more, as a reader limited to a
// kilobyte at a time does.
TEST_F(SlowDownloads, StreamsWithSmallWindowsHoldAPieceEach) {
    std::vector<std::unique_ptr<H2Client>> clients;
    for (int i = 0; i < downloads; ++i) {
        clients.push_back(std::make_unique<H2Client>(https_port_, H2Client::Options{.stream_window = 1'024}));
    }
    testing::reset_peak_kib(served_.pid());
    const long idle = kib("VmRSS");
    std::vector<std::int32_t> streams;
    for (auto& client : clients) {
        streams.push_back(client->start("GET", "/api/recording/long-call", 0, true, {{"cookie", admin_cookie}}));
    }
    ASSERT_TRUE(testing::pump_until(clients, [&] {
        for (int i = 0; i < downloads; ++i) {
            if (clients[i]->stream(streams[i]).body.size() < 1'024) return false;
        }
        return true;
    })) << "each download has begun";
    for (int i = 0; i < downloads; ++i) EXPECT_EQ(clients[i]->stream(streams[i]).status, 200u);
    const long peak = kib("VmHWM");
    std::cout << downloads << " HTTP/2 downloads of " << recording_size / 1'048'576
              << " MiB through small windows: resident " << idle / kib_per_mib << " MiB idle, " << peak / kib_per_mib
              << " MiB at the most\n";
    EXPECT_LT(peak - idle, 16 * kib_per_mib) << "idle at " << idle << " KiB";
}

// One client with only an `audio` plugin token opens downloads over HTTP/2 that never take a
// byte: alone, it may hold the whole downloads' budget, and each download beyond it is told so
// before its header, with Retry-After. The administrator downloads the whole recording from
// another address meanwhile, in room kept for one who comes while others hold it all, and once
// the client's streams are gone, its room serves it again.
TEST_F(SlowDownloads, OneClientHoldsTheWholeBudgetAloneWhileAnotherDownloadsWhole) {
    database_.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('listener', '" +
                      fingerprint_token("audio-token") + "', '{audio}')");
    const std::vector<std::pair<std::string, std::string>> token = {{"authorization", "Bearer audio-token"}};
    constexpr int connections = 70;
    constexpr int streams_each = 4;
    std::vector<std::unique_ptr<H2Client>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(
            std::make_unique<H2Client>(https_port_, H2Client::Options{.stream_window = 0, .from = "127.0.0.2"}));
        for (int n = 0; n < streams_each; ++n) clients.back()->start("GET", "/api/v1/recordings/long-call", 0, true, token);
    }
    const auto all_answered = [&] {
        return testing::pump_until(clients, [&] {
            for (const auto& client : clients) {
                for (const auto& [id, stream] : client->streams()) {
                    if (stream.status == 0 && !stream.closed) return false;
                }
            }
            return true;
        });
    };
    ASSERT_TRUE(all_answered()) << "every stream has its answer's header";
    // A stream the HTTP/2 budgets refused as not begun is asked again, as the refusal invites: how
    // many fall to it depends on how fast the streams come, which a loaded machine slows, and the
    // client's asking again takes up what the downloads' budget still has room for.
    std::set<std::pair<std::size_t, std::int32_t>> asked_again;
    for (int round = 0; round < 100; ++round) {
        std::size_t refused_now = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            std::size_t refused = 0;
            for (const auto& [id, stream] : clients[i]->streams()) {
                if (stream.error == NGHTTP2_REFUSED_STREAM && asked_again.insert({i, id}).second) ++refused;
            }
            for (std::size_t n = 0; n < refused; ++n) {
                clients[i]->start("GET", "/api/v1/recordings/long-call", 0, true, token);
            }
            refused_now += refused;
        }
        if (refused_now == 0) break;
        ASSERT_TRUE(all_answered()) << "every stream asked again has its answer's header";
    }
    std::size_t begun = 0;
    std::size_t told_to_wait = 0;
    for (const auto& client : clients) {
        for (const auto& [id, stream] : client->streams()) {
            begun += stream.status == 200;
            if (stream.status != 503) continue;
            ++told_to_wait;
            const auto retry = stream.headers.find("retry-after");
            EXPECT_TRUE(retry != stream.headers.end() && retry->second == std::to_string(web::download_retry_seconds));
            const auto type = stream.headers.find("content-type");
            EXPECT_TRUE(type != stream.headers.end() && type->second == "application/json") << "the API's refusal";
        }
    }
    EXPECT_EQ(begun, downloads_budget / web::file_piece_size) << "the whole budget";
    // The rest are told to wait, or were refused as not begun and asked again.
    const std::size_t not_begun = refused_as_not_begun(clients);
    EXPECT_EQ(told_to_wait, connections * streams_each - begun) << not_begun << " refused as not begun";
    EXPECT_GT(told_to_wait, 0u);

    const testing::HttpReply whole =
        testing::http_request(http_port_, "GET", "/api/recording/long-call", {{"cookie", admin_cookie}}, "", "127.0.0.3");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), recording_size) << "the whole recording, not a 200 cut short";

    clients.clear();
    bool served_again = false;
    for (const auto give_up = std::chrono::steady_clock::now() + 20s;
         !served_again && std::chrono::steady_clock::now() < give_up;) {
        const testing::HttpReply again = testing::http_request(http_port_, "GET", "/api/v1/recordings/long-call",
                                                               {{"authorization", "Bearer audio-token"}}, "", "127.0.0.2");
        served_again = again.status == 200 && again.body.size() == recording_size;
    }
    EXPECT_TRUE(served_again) << "the room of the streams that went came back";
}

}  // namespace
}  // namespace quolix
