// The served program over HTTP/2 against clients that hold its memory: many streams whose bodies
// never end, and many streams whose answers are never read. The memory it holds stays within its
// budgets, and a fresh client is still served. The figures are printed for the record.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"
#include "support/test_database.hpp"
#include "web/seats.hpp"

#include "h2_client.hpp"
#include "served_service.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::H2Client;

constexpr long mib = 1024;  // in KiB, as /proc gives its figures

class Http2Budgets : public ::testing::Test {
protected:
    Http2Budgets()
        : https_port_(testing::free_port()),
          served_({testing::quolix_binary()}, environment()) {}

    testing::EnvChanges environment() {
        const auto made = testing::make_test_certificate("127.0.0.1", 24h);
        testing::EnvChanges env = testing::service_env(database_, dir_, testing::free_port());
        env["QUOLIX_HTTPS_ADDR"] = "127.0.0.1:" + std::to_string(https_port_);
        env["QUOLIX_TLS_CERT"] = dir_.write("cert.pem", made.cert_pem).string();
        env["QUOLIX_TLS_KEY"] = dir_.write("key.pem", made.key_pem).string();
        return env;
    }

    void SetUp() override {
        ASSERT_TRUE(served_.wait_for_err("listening on")) << served_.err();
        // HTTPS comes up beside the plain listener.
        for (const auto give_up = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < give_up;) {
            try {
                if (health() == 200) return;
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "HTTPS did not come up: " << served_.err();
    }

    // The status a fresh HTTP/2 client gets for GET /api/v1/health.
    unsigned health() {
        std::vector<std::unique_ptr<H2Client>> one;
        one.push_back(std::make_unique<H2Client>(https_port_));
        const std::int32_t id = one[0]->start("GET", "/api/v1/health");
        testing::pump_until(one, [&] { return one[0]->stream(id).closed || one[0]->gone(); });
        return one[0]->stream(id).status;
    }

    std::vector<std::unique_ptr<H2Client>> connect(int count, H2Client::Options options = {}) {
        std::vector<std::unique_ptr<H2Client>> clients;
        for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<H2Client>(https_port_, options));
        return clients;
    }

    long kib(const char* field) { return testing::status_kib(served_.pid(), field); }

    testing::TestDatabase database_;
    testing::TempDir dir_;
    std::uint16_t https_port_;
    testing::Child served_;
};

// Counts the streams of all clients that the server refused as not begun.
std::size_t refused(const std::vector<std::unique_ptr<H2Client>>& clients) {
    std::size_t count = 0;
    for (const auto& client : clients) {
        for (const auto& [id, stream] : client->streams()) count += stream.error == NGHTTP2_REFUSED_STREAM;
    }
    return count;
}

TEST_F(Http2Budgets, BodiesThatNeverEndAreHeldWithinTheBudgets) {
    // Four connections of 100 streams, each sending a sign-in body one byte short of its limit
    // that never ends, without a token: 800 MB were it all taken.
    constexpr std::size_t body = 2'097'151;
    std::vector<std::unique_ptr<H2Client>> clients = connect(4);
    testing::reset_peak_kib(served_.pid());
    const long idle = kib("VmRSS");
    for (auto& client : clients) {
        for (int n = 0; n < 100; ++n)
            client->start("POST", "/api/login", body, false, {{"content-type", "application/json"}});
    }
    testing::pump_until_quiet(clients, 2s);
    const long peak = kib("VmHWM");
    std::cout << "bodies that never end: resident " << idle / mib << " MiB idle, " << peak / mib << " MiB at the most, "
              << refused(clients) << " of 400 streams refused\n";
    EXPECT_LT(peak - idle, 96 * mib) << "idle at " << idle << " KiB";
    EXPECT_EQ(health(), 200u) << "a fresh client is served meanwhile";
}

TEST_F(Http2Budgets, AnswersThatAreNeverReadAreHeldWithinTheBudgets) {
    // Twenty connections of 100 streams asking for the API's description, without a token, that
    // give the server no window to send it in.
    std::vector<std::unique_ptr<H2Client>> clients = connect(20, {.stream_window = 0});
    const long idle = kib("VmRSS");
    for (auto& client : clients) {
        for (int n = 0; n < 100; ++n) client->start("GET", "/api/v1/openapi.json");
    }
    const auto answered_count = [&] {
        std::size_t count = 0;
        for (const auto& client : clients) {
            for (const auto& [id, stream] : client->streams()) count += stream.status == 200;
        }
        return count;
    };
    // The first answers are waited for, however busy the machine; then the rest until all is quiet.
    EXPECT_TRUE(testing::pump_until(clients, [&] { return answered_count() > 0; }, 60s)) << "nothing was answered";
    testing::pump_until_quiet(clients, 2s);
    const long held = kib("VmRSS");
    const std::size_t answered = answered_count();
    std::cout << "answers never read: resident " << idle / mib << " MiB idle, " << held / mib << " MiB held, "
              << answered << " of 2000 answered 200, " << refused(clients) << " refused\n";
    EXPECT_LT(held - idle, 128 * mib) << "idle at " << idle << " KiB";
    EXPECT_GT(answered, 0u);
    EXPECT_EQ(health(), 200u) << "a fresh client is served meanwhile";
}

// A client that keeps the advertised 100 streams open, opening the next as soon as one has ended,
// is never refused a stream, also when its answers are large and it reads them as fast as they come.
TEST_F(Http2Budgets, AClientWithinTheAdvertisedStreamsIsNeverRefused) {
    std::vector<std::unique_ptr<H2Client>> clients =
        connect(1, {.stream_window = 16 * 1'048'576, .connection_window = 64 * 1'048'576});
    H2Client& client = *clients[0];
    constexpr std::size_t total = 1'000;
    std::size_t started = 0;
    std::size_t open = 0;
    std::size_t ended = 0;
    auto top_up = [&] {
        for (; open < 100 && started < total; ++open, ++started) client.start("GET", "/api/v1/openapi.json");
    };
    top_up();
    ASSERT_TRUE(testing::pump_until(
        clients,
        [&] {
            std::size_t closed = 0;
            for (const auto& [id, stream] : client.streams()) closed += stream.closed;
            open -= closed - ended;
            ended = closed;
            top_up();
            return ended == total || client.gone();
        },
        120s));
    std::size_t answered = 0;
    for (const auto& [id, stream] : client.streams()) answered += stream.status == 200;
    EXPECT_EQ(refused(clients), 0u);
    EXPECT_EQ(answered, total);
}

// HTTP/2 connections from one address past every place, each having asked once and now waiting:
// the address's waiting connections make room for its new ones, one with a request under way
// (an answer it does not read, the dearest to shut) stays, and a client at another address is
// served.
TEST_F(Http2Budgets, AnAddressHoldsEveryPlaceAloneAndOneUnderWayStays) {
    const std::size_t places = web::SeatRules{}.seats;
    constexpr std::size_t beyond = 12;
    std::vector<std::unique_ptr<H2Client>> under_way;
    std::int32_t unread = 0;
    // The answer under way begins once the other places are taken, just before the address asks
    // beyond them: an answer nobody reads is cut at the write limit, and filling every place may
    // take a loaded machine longer than that.
    auto begin_under_way = [&] {
        under_way = connect(1, {.stream_window = 0, .from = "127.0.0.2"});
        unread = under_way[0]->start("GET", "/api/v1/openapi.json");
        return testing::pump_until(under_way, [&] { return under_way[0]->stream(unread).status != 0; });
    };

    std::vector<std::unique_ptr<H2Client>> asked;
    for (std::size_t i = 0; i + 1 < places + beyond; ++i) {
        if (i + 1 == places) ASSERT_TRUE(begin_under_way());
        std::vector<std::unique_ptr<H2Client>> newest = connect(1, {.from = "127.0.0.2"});
        const std::int32_t id = newest[0]->start("GET", "/api/v1/health");
        ASSERT_TRUE(testing::pump_until(newest, [&] { return newest[0]->stream(id).closed; })) << i;
        EXPECT_EQ(newest[0]->stream(id).status, 200u) << i;
        asked.push_back(std::move(newest[0]));
    }
    auto gone = [&] {
        return static_cast<std::size_t>(std::count_if(asked.begin(), asked.end(), [](const auto& c) { return c->gone(); }));
    };
    ASSERT_TRUE(testing::pump_until(asked, [&] { return gone() >= beyond; })) << gone();
    testing::pump_until_quiet(asked, 500ms);
    EXPECT_EQ(gone(), beyond) << "the address holds every place, the connection under way among them";
    testing::pump_until_quiet(under_way, 100ms);
    EXPECT_FALSE(under_way[0]->gone());
    EXPECT_FALSE(under_way[0]->stream(unread).closed) << "the request under way goes on";
    EXPECT_EQ(health(), 200u) << "another address is served";
}

// Four addresses fill every place of the HTTPS listener, each connection waiting on its client in
// its own way: a TLS handshake never begun, an HTTP/2 connection that asks nothing, a sign-in's
// body that never ends, an answer never read. More clients take the spare places. A colleague's
// HTTP/2 connection from before goes on being answered, and a fresh one of hers finds a place:
// the largest holders' waiting connections make room.
TEST_F(Http2Budgets, AddressesHoldingEveryPlaceInEveryWaitingStateKeepNobodyOut) {
    std::vector<std::unique_ptr<H2Client>> colleague = connect(1, {.from = "127.0.0.3"});
    auto ask = [](std::vector<std::unique_ptr<H2Client>>& client) {
        const std::int32_t id = client[0]->start("GET", "/api/v1/health");
        testing::pump_until(client, [&] { return client[0]->stream(id).closed || client[0]->gone(); });
        return client[0]->stream(id).status;
    };
    EXPECT_EQ(ask(colleague), 200u);

    const web::SeatRules rules;
    std::vector<std::unique_ptr<testing::RawConnection>> handshakes;
    std::vector<std::unique_ptr<H2Client>> crowd;
    for (std::size_t i = 0; i < (rules.seats + rules.spare) / 4; ++i) {
        for (int address = 1; address <= 4; ++address) {
            const std::string from = "127.0.1." + std::to_string(address);
            if (i % 4 == 0) {
                handshakes.push_back(std::make_unique<testing::RawConnection>(https_port_, from));
                continue;
            }
            try {
                H2Client::Options options{.from = from};
                if (i % 4 == 3) options.stream_window = 0;
                crowd.push_back(std::make_unique<H2Client>(https_port_, options));
            } catch (const std::exception&) {
                continue;  // closed at once: its address holds enough
            }
            if (i % 4 == 2) crowd.back()->start("POST", "/api/login", 100, false);
            if (i % 4 == 3) crowd.back()->start("GET", "/api/v1/openapi.json");
        }
    }
    for (std::size_t i = 0; i < rules.spare; ++i) {
        handshakes.push_back(std::make_unique<testing::RawConnection>(https_port_, "127.0.2." + std::to_string(i + 1)));
    }
    testing::pump_until_quiet(crowd, 500ms);

    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(colleague), 200u) << "the colleague's connection from before, " << i;
    std::vector<std::unique_ptr<H2Client>> fresh = connect(1, {.from = "127.0.0.3"});
    EXPECT_EQ(ask(fresh), 200u) << "a fresh connection of the colleague";
    EXPECT_EQ(ask(colleague), 200u) << "and still the one from before";
}

// Many connections that each hold more than one request: what the process holds beyond one
// request per connection stays within the process's budget, however many connections share it,
// and the streams beyond it are refused as not begun.
struct ManyConnections {
    const char* name;
    int connections;
    H2Client::Options options;
    // What each connection asks, 100 times at once; a body is sent as far as the windows let it
    // and never ended.
    const char* method;
    const char* path;
    std::size_t body_bytes;
    // The request each connection is always granted, as an HTTP/1.1 connection is.
    long one_request_kib;
};

void PrintTo(const ManyConnections& c, std::ostream* out) { *out << c.name; }

const ManyConnections many_connections[] = {
    {.name = "the renderer never read",
     .connections = 80,
     .options = {.stream_window = 0},
     .method = "GET",
     .path = "/api/docs/redoc.standalone.js",
     .body_bytes = 0,
     .one_request_kib = 1'078},
    {.name = "sign-in bodies never ended",
     .connections = 60,
     .options = {},
     .method = "POST",
     .path = "/api/login",
     .body_bytes = 1'000'000,
     .one_request_kib = 977},
    // Each stream holds little but itself: its request, its state, its small unsent answer.
    {.name = "small answers never read",
     .connections = 120,
     .options = {.stream_window = 0},
     .method = "GET",
     .path = "/api/v1/health",
     .body_bytes = 0,
     .one_request_kib = 0},
};

class Http2ProcessBudget : public Http2Budgets, public ::testing::WithParamInterface<ManyConnections> {};

TEST_P(Http2ProcessBudget, HoldsOneRequestPerConnectionAndTheBudgetBeyond) {
    const ManyConnections& c = GetParam();
    std::vector<std::unique_ptr<H2Client>> clients = connect(c.connections, c.options);
    testing::reset_peak_kib(served_.pid());
    const long idle = kib("VmRSS");
    for (auto& client : clients) {
        for (int n = 0; n < 100; ++n) {
            if (c.body_bytes == 0) client->start(c.method, c.path);
            else client->start(c.method, c.path, c.body_bytes, false, {{"content-type", "application/json"}});
        }
    }
    // The first refusals are waited for, however busy the machine; then the rest until all is quiet.
    EXPECT_TRUE(testing::pump_until(clients, [&] { return refused(clients) > 0; }, 60s)) << "nothing was refused";
    testing::pump_until_quiet(clients, 3s);
    const long peak = kib("VmHWM");
    // Each connection's own TLS and HTTP/2 state and the allocator's rounding, beside the budget.
    constexpr long room_per_connection = 256;
    const long bound = c.connections * (c.one_request_kib + room_per_connection) + 32 * mib;
    std::cout << c.name << ": resident " << idle / mib << " MiB idle, " << peak / mib << " MiB at the most (bound "
              << bound / mib << " MiB above idle), " << refused(clients) << " of " << c.connections * 100
              << " streams refused\n";
    EXPECT_LT(peak - idle, bound) << "idle at " << idle << " KiB";
    EXPECT_GT(refused(clients), 0u) << "streams beyond the budget are refused as not begun";
    EXPECT_EQ(health(), 200u) << "a fresh client is served meanwhile";
}

INSTANTIATE_TEST_SUITE_P(Rows, Http2ProcessBudget, ::testing::ValuesIn(many_connections), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return ch == ' ' || ch == '-'; }, '_');
    return name;
});

}  // namespace
}  // namespace quolix
