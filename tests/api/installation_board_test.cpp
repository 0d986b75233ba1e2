// What the installation is and the wallboard, served on the test database with a sounds folder
// and a voicemail spool of the test's own.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "core/live_status.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using quolix::testing::TempDir;

// Three queues: Sales with three signed-in agents, Night whose agents are all signed out, and the
// switched-off Old. Today Sales had one call answered within its service time, one answered late
// and one given up.
constexpr const char* seed_sql = R"sql(
INSERT INTO users (username, password_hash) VALUES ('anna', 'h');
INSERT INTO endpoints (extension, display_name, secret) VALUES ('101', 'A', 's'), ('102', 'B', 's'), ('103', 'C', 's');
INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('main', 'h', 'u', 's', false);
INSERT INTO call_queues (number, label, service_seconds) VALUES ('700', 'Sales', 20), ('710', 'Night', 30);
INSERT INTO call_queues (number, label, is_active) VALUES ('720', 'Old', false);
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused) VALUES
    ('700', '101', 1, true, false), ('700', '102', 2, true, true), ('700', '103', 3, true, false),
    ('710', '101', 1, false, false), ('710', '102', 2, false, true);
INSERT INTO holidays (name, spec) VALUES ('Neujahr', '*,*,1,jan');
INSERT INTO calls (id, pbx_domain, started_at, human_answered_at, queue, waited_ms, abandoned) VALUES
    ('a', 'x', now(), now(), '700', 5000, false),
    ('b', 'x', now(), now(), '700', 25000, false),
    ('c', 'x', now(), NULL, '700', 9000, true);
)sql";

// Points the served state at a sounds folder and a voicemail spool under a temporary root, and
// sets the public address and SIP domain that /api/v1 repeats in its answer. root is a member, so
// it exists before the constructor's body uses it. Nothing is written below it here; a test adds
// the files it wants counted.
struct InstallationAndBoard : testing::ServedApi {
    InstallationAndBoard() {
        t.state->sounds = (root.path() / "sounds").string();
        t.state->voicemail = (root.path() / "voicemail").string();
        t.state->public_url = "https://pbx.example.org";
        t.state->sip_domain.set("sip.example.org");
    }
    // EXPECT does not stop the test, so a wrong status or type is reported with its target and the
    // body is parsed all the same. A body that is not JSON makes parse throw, which fails the test
    // as well.
    Json get_json(const std::string& target) {
        const web::testing::Reply reply = ask("GET", target, "read");
        EXPECT_EQ(reply.status, 200u) << target << ": " << reply.body;
        EXPECT_EQ(reply.headers.get("content-type"), "application/json") << target;
        return Json::parse(reply.body);
    }

    TempDir root;
};

TEST_F(InstallationAndBoard, AnEmptyInstallationCountsItsStandardScheduleAndHasAnEmptyBoard) {
    // Comparing the dump holds the order of the keys too. schedules is 1 although the test stores
    // nothing; the other counts are 0.
    EXPECT_EQ(get_json("/api/v1").dump(),
              R"({"version":"0.0.20260917.308","sip_domain":"sip.example.org","public_url":"https://pbx.example.org",)"
              R"("asterisk":false,"counts":{"extensions":0,"trunks":0,"routes":0,"numbers":0,"groups":0,"queues":0,)"
              R"("menus":0,"schedules":1,"holidays":0,"sounds":0,"people":0,"messages":0}})");
    EXPECT_EQ(get_json("/api/v1/board"), Json::array());
}

TEST_F(InstallationAndBoard, InstallationCountsEverythingAndTheBoardOnlyActiveQueues) {
    t.database.execute(seed_sql);
    // Of these two files only the .wav is counted, hence sounds is 1. The messages below make 3:
    // msg0000 stands in two folders of 101 and counts in each, and 102 has one more.
    root.write("sounds/welcome.wav", "RIFF");
    root.write("sounds/notes.txt", "not a sound");
    root.write("voicemail/quolix/101/INBOX/msg0000.txt", "[message]\ncallerid=0301\n");
    root.write("voicemail/quolix/101/Old/msg0000.txt", "[message]\n");
    root.write("voicemail/quolix/102/INBOX/msg0000.txt", "[message]\n");
    *t.state->ami_up = true;

    const Json installation = get_json("/api/v1");
    EXPECT_EQ(installation.at("asterisk"), true);
    EXPECT_EQ(installation.at("counts").dump(),
              R"({"extensions":3,"trunks":1,"routes":0,"numbers":0,"groups":0,"queues":3,"menus":0,"schedules":1,)"
              R"("holidays":1,"sounds":1,"people":1,"messages":3})")
        << "inactive queues and trunks count, and so does every message in every folder";

    // 101 is on a call, 102 paused in the database, 103's phone reports nothing: free.
    t.state->live->with([](LiveStatus& live) {
        // Status is kept per queue and extension. 101 is idle in 710 but signed out there, so it
        // must not show up as free, and the five waiting in 720 must vanish along with the
        // switched-off queue.
        live.waiting["700"] = 2;
        live.members[{"700", "101"}] = {.status = device_status::in_use};
        live.members[{"710", "101"}] = {.status = device_status::not_in_use};
        live.waiting["720"] = 5;
    });
    // The average wait of Sales is (5000 + 25000 + 9000) / 3 = 13000 ms, so 13 seconds, with the
    // caller who gave up included. in_time is 1: 5 seconds is within the 20, 25 is not, and the
    // abandoned call does not count despite its 9. Night has no calls, and its average is 0 rather
    // than an error.
    EXPECT_EQ(get_json("/api/v1/board").dump(),
              R"([{"number":"700","label":"Sales","waiting":2,"free":1,"on_call":1,"paused":1,"answered":2,)"
              R"("abandoned":1,"average_wait":13,"in_time":1,"service_seconds":20},)"
              R"({"number":"710","label":"Night","waiting":0,"free":0,"on_call":0,"paused":0,"answered":0,)"
              R"("abandoned":0,"average_wait":0,"in_time":0,"service_seconds":30}])")
        << "the switched-off queue is not on the board; agents signed out count nowhere";
}

}  // namespace
}  // namespace quolix::api
