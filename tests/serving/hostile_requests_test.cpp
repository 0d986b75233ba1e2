// The served program as an attacker sees it from outside: framing that never ends or that the
// standard refuses, a sentence asked to quote placeholders, and large uploads through the
// administrator's screen. After each the service still answers, and its memory stays where it was.

#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "credentials/tokens.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"
#include "support/zip_builder.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::free_port;
using testing::http_request;
using testing::quolix_binary;
using testing::RawConnection;
using testing::service_env;
using testing::status_kib;
using testing::TempDir;
using testing::TestDatabase;

class HostileRequests : public ::testing::Test {
protected:
    HostileRequests() : port_(free_port()), served_({quolix_binary()}, service_env(database_, dir_, port_)) {}

    void SetUp() override { ASSERT_TRUE(served_.wait_for_err("listening on")) << served_.err(); }

    bool still_serving() {
        return !served_.wait_exit(1ms) && ::kill(served_.pid(), 0) == 0 &&
               http_request(port_, "GET", "/wake/10").status == 401;
    }
    long resident_kib() { return status_kib(served_.pid()); }

    TestDatabase database_;
    TempDir dir_;
    std::uint16_t port_;
    Child served_;
};

const std::string chunked_login =
    "POST /api/login HTTP/1.1\r\nhost: t\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n\r\n";

// A chunk line or a trailer section that never ends is refused once it outgrows the room for a
// header, before any sign-in, on several connections at once.
TEST_F(HostileRequests, ChunkLinesAndTrailersStayWithinTheirRoom) {
    const std::string four_mib(4 << 20, 'x');
    struct Case {
        const char* name;
        std::string request;
    };
    const Case cases[] = {
        {"a chunk extension", chunked_login + "2;" + four_mib},
        {"a chunk extension of many names", chunked_login + "2" + [] {
             std::string names;
             while (names.size() < (4 << 20)) names += ";a=b";
             return names;
         }()},
        {"one long trailer line", chunked_login + "2\r\n[]\r\n0\r\nx-trailer: " + four_mib},
        {"many trailer lines", chunked_login + "2\r\n[]\r\n0\r\n" + [] {
             std::string lines;
             while (lines.size() < (4 << 20)) lines += "x-t: 1\r\n";
             return lines;
         }()},
    };
    const long idle = resident_kib();
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<RawConnection>> senders;
        for (int i = 0; i < 6; ++i) {
            senders.push_back(std::make_unique<RawConnection>(port_));
            senders.back()->send(c.request);  // may break off: the server refuses before the end
        }
        for (const auto& sender : senders) {
            EXPECT_TRUE(sender->closed_within(30s)) << c.name;
            EXPECT_TRUE(sender->received().starts_with("HTTP/1.1 413")) << c.name << ": " << sender->received();
        }
        EXPECT_LT(resident_kib(), idle + 16 * 1024) << c.name << ", idle at " << idle << " KiB";
        EXPECT_TRUE(still_serving()) << c.name;
    }

    // Framing within the room still passes: extensions are passed over, trailers dropped.
    RawConnection fine(port_);
    fine.send(chunked_login + "1;name=value\r\n[\r\n1\r\n]\r\n0\r\nx-trailer: 1\r\n\r\n");
    fine.send("GET /wake/10 HTTP/1.1\r\nhost: t\r\nconnection: close\r\n\r\n");
    EXPECT_TRUE(fine.closed_within(30s));
    EXPECT_TRUE(fine.received().starts_with("HTTP/1.1 400")) << "not an object: " << fine.received();
    EXPECT_NE(fine.received().find("HTTP/1.1 401"), std::string::npos) << "the next request on the connection";
}

// The processor time a process has used so far, in seconds.
double processor_seconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // After the name: the state is the first, user time the 12th and system time the 13th.
    return (std::stod(values.at(11)) + std::stod(values.at(12))) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A sign-in body of almost 2 MiB sent in chunks of one byte is read to its end and answered; the
// processor time it took is printed for the record.
TEST_F(HostileRequests, ABodyInChunksOfOneByteIsReadToItsEnd) {
    const std::string body = R"({"username":"nobody","password":")" + std::string(2'000'000, 'p') + R"("})";
    std::string request =
        "POST /api/login HTTP/1.1\r\nhost: t\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n"
        "connection: close\r\n\r\n";
    request.reserve(request.size() + body.size() * 6 + 5);
    for (const char c : body) (request += "1\r\n") += std::string(1, c) + "\r\n";
    request += "0\r\n\r\n";
    const double before = processor_seconds(served_.pid());
    RawConnection sender(port_);
    sender.send(request);
    EXPECT_TRUE(sender.closed_within(120s));
    const double took = processor_seconds(served_.pid()) - before;
    std::cout << "a body of " << body.size() << " bytes in chunks of one byte: " << took << " s of processor time\n";
    EXPECT_TRUE(sender.received().starts_with("HTTP/1.1 401")) << sender.received().substr(0, 200);
    EXPECT_TRUE(still_serving());
}

// Framing and hosts that RFC 9112 refuses: answered before any route or guard, and the
// connection ends where its body would have been in doubt.
TEST_F(HostileRequests, FramingTheStandardRefuses) {
    struct Case {
        const char* name;
        std::string request;
        std::string status;
    };
    const std::string login_head = "POST /api/login HTTP/1.1\r\nhost: t\r\ncontent-type: application/json\r\n";
    const Case cases[] = {
        {"a coding before chunked", login_head + "transfer-encoding: gzip, chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "501"},
        {"codings on two lines", login_head + "transfer-encoding: gzip\r\ntransfer-encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n",
         "501"},
        {"a coding alone", login_head + "transfer-encoding: gzip\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "400"},
        {"chunked before another coding", login_head + "transfer-encoding: chunked, gzip\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "400"},
        {"chunked twice", login_head + "transfer-encoding: chunked, chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "400"},
        {"chunked on HTTP/1.0",
         "POST /api/login HTTP/1.0\r\nhost: t\r\ntransfer-encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "400"},
        {"no host", "GET /wake/10 HTTP/1.1\r\n\r\n", "400"},
        {"two hosts", "GET /wake/10 HTTP/1.1\r\nhost: a\r\nhost: b\r\n\r\n", "400"},
        {"two hosts on HTTP/1.0", "GET /wake/10 HTTP/1.0\r\nhost: a\r\nhost: a\r\n\r\n", "400"},
    };
    for (const Case& c : cases) {
        RawConnection connection(port_);
        connection.send(c.request);
        EXPECT_TRUE(connection.closed_within(30s)) << c.name;
        const std::string& received = connection.received();
        EXPECT_TRUE(received.starts_with("HTTP/1.")) << c.name << ": " << received;
        EXPECT_EQ(received.substr(9, 3), c.status) << c.name << ": " << received;
        EXPECT_TRUE(still_serving()) << c.name;
    }

    // What the standard allows goes on to the route: HTTP/1.0 without a host, chunked alone.
    RawConnection old(port_);
    old.send("GET /wake/10 HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(old.closed_within(30s));
    EXPECT_TRUE(old.received().starts_with("HTTP/1.0 401")) << old.received();
    RawConnection chunked(port_);
    chunked.send(login_head + "transfer-encoding: Chunked\r\nconnection: close\r\n\r\n2\r\n[]\r\n0\r\n\r\n");
    EXPECT_TRUE(chunked.closed_within(30s));
    EXPECT_TRUE(chunked.received().starts_with("HTTP/1.1 400")) << "not an object: " << chunked.received();
}

// A sentence that quotes an argument holding placeholders quotes it as it came: the answer is
// about as long as the question, however many placeholders the argument holds.
TEST_F(HostileRequests, ASentenceQuotesAnArgumentOnce) {
    database_.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('actor', '" +
                      fingerprint_token("actor-token") + "', '{act}')");
    std::string placeholders;
    while (placeholders.size() < 140'000) placeholders += "{queue}";
    const std::string agent = std::string(1'000, 'A') + "/" + placeholders;
    const std::string body = nlohmann::json{{"action", "agent.pause"}, {"arguments", {{"agent", agent}}}}.dump();
    const auto reply = http_request(port_, "POST", "/api/plugin/action",
                                    {{"authorization", "Bearer actor-token"}, {"content-type", "application/json"}}, body);
    ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    const std::string said = nlohmann::json::parse(reply.body).at("said");
    EXPECT_EQ(said, placeholders + " is not in queue " + std::string(1'000, 'A') + ".");
    EXPECT_LT(reply.body.size(), 2 * body.size());
    EXPECT_TRUE(still_serving());
}

// Large uploads through the administrator's screen that hold nothing to move: each is answered,
// its peak stays within a small multiple of the body, and afterwards the memory is given back.
TEST_F(HostileRequests, MemoryGoesBackAfterALargeUpload) {
    database_.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
        "', id, now() + interval '1 hour' FROM users WHERE username = 'anna'");
    const std::map<std::string, std::string> admin = {{"cookie", "quolix_session=anna-session"},
                                                      {"content-type", "application/json"}};
    // Every screen once, so that what any request needs is there before the figures are taken.
    ASSERT_EQ(http_request(port_, "POST", "/api/surface/action", admin, R"({"action":"open"})").status, 200);

    std::string dump = "INSERT INTO `cdr` VALUES ";
    for (std::size_t row = 0; dump.size() < (24 << 20); ++row) {
        dump += "('" + std::to_string(row) + "','2024-01-01 00:00:00','100','200',12),";
    }
    dump.back() = ';';
    std::vector<testing::ZipMember> members;
    for (int i = 0; i < 100'000; ++i) members.push_back(testing::zip_file("m" + std::to_string(i), ""));
    const auto zip = dir_.path() / "many.zip";
    testing::write_zip(zip, members);
    members.clear();

    struct Case {
        const char* name;
        const char* argument;
        std::string file;
    };
    const Case cases[] = {
        {"one line of a table the plan does not read", "freepbx_file", dump + "\n"},
        // Its walk leaves many small pieces behind, about 15 MB that the allocator would keep.
        {"a zip of 100,000 members and no configuration", "threecx_file", testing::read_file(zip)},
    };
    for (const Case& c : cases) {
        const std::string body = nlohmann::json{
            {"action", "move.plan"},
            {"arguments", {{c.argument, "data:application/octet-stream;base64," + encode_base64(c.file)}}},
        }.dump();
        testing::reset_peak_kib(served_.pid());
        const long idle = resident_kib();
        const auto reply = http_request(port_, "POST", "/api/surface/action", admin, body);
        EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body.substr(0, 300);
        EXPECT_TRUE(nlohmann::json::parse(reply.body, nullptr, false).contains("said")) << c.name;
        const long peak = status_kib(served_.pid(), "VmHWM");
        EXPECT_LT(peak - idle, static_cast<long>(6 * body.size() / 1024)) << c.name << ", idle at " << idle << " KiB";
        EXPECT_LT(resident_kib(), idle + 8 * 1024) << c.name << ", idle at " << idle << " KiB";
        EXPECT_TRUE(still_serving()) << c.name;
    }
}

}  // namespace
}  // namespace quolix
