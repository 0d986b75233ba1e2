// A FreePBX office moved over before its recordings were handed in: a dump carries no audio, so
// every schedule, menu and number that plays a recording comes over without it, and the numbers
// ring.

#include <map>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

// A school's sports hall and office: the hall's number keeps a schedule whose closed hours play
// a recording; the main number opens a menu with a recording; the office's number greets with a
// recording before it rings. Open at every hour, so that where a call goes does not depend on the
// clock. None of the three recordings is handed in.
constexpr const char* school_dump =
    "INSERT INTO recordings (id, displayname, filename) VALUES "
    "('1','oeffnungszeiten-sporthalle','custom/oeffnungszeiten-sporthalle'),"
    "('2','Begruessung Schule','custom/begruessung-schule'),('3','Sekretariat','custom/sekretariat');\n"
    "INSERT INTO announcement (announcement_id, description, recording_id, post_dest) VALUES "
    "('1','','1','app-blackhole,hangup,1'),('2','','3','ext-local,205,1');\n"
    "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES "
    "('1','Sporthalle besetzt','3','ext-local,205,1','app-announcement-1,s,1');\n"
    "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','00:00-23:59|*|*|*');\n"
    "INSERT INTO ivr_details (id, name, announcement, timeout_destination, invalid_destination) VALUES "
    "('7','Hauptmenue','2','ext-local,206,1','');\n"
    "INSERT INTO ivr_entries (ivr_id, selection, dest) VALUES ('7','1','ext-local,205,1');\n"
    "INSERT INTO incoming (extension, description, destination) VALUES "
    "('4930777001','Sporthalle','timeconditions,1,1'),('4930777002','Zentrale','ivr-7,s,1'),"
    "('4930777003','Sekretariat','app-announcement-2,s,1');\n";

// The move of this case goes when the case ends, however it ends, so that the next can plan one.
struct MoveHere {
    Office& office;
    ~MoveHere() { office.press("move.drop", nlohmann::json::object()); }
};

TEST_F(RealAsterisk, AFreePbxOfficeMovedOverBeforeItsRecordingsKeepsEveryNumberRinging) {
    office.extension("205");
    office.extension("206");
    Phone& emil = office.phone("205");
    Phone& frida = office.phone("206");
    for (const char* name : {"4930777001", "4930777002", "4930777003"}) office.watch(name);

    // An earlier case's move has the first menu number already; this office's menu takes it.
    office.press("menu.remove", {{"key", "9001"}, {"confirm", "yes"}});
    MoveHere move{office};
    const Pressed planned = office.press("move.plan", {{"freepbx_file", encode_base64(school_dump)}});
    ASSERT_FALSE(planned.refused) << planned.said;
    const Pressed carried = office.press("move.apply", nlohmann::json::object());
    ASSERT_FALSE(carried.refused) << carried.said;

    // Stored: the schedule and both menus with the built-in announcement, and every number.
    EXPECT_TRUE(stored("SELECT closed_announcement FROM schedules WHERE name = 'Sporthalle besetzt'", "vm-goodbye"));
    EXPECT_TRUE(stored("SELECT count(*) FROM menus WHERE announcement = 'vm-goodbye' AND (label = 'Hauptmenue' OR "
                       "timeout_target = '205')",
                       "2"));
    EXPECT_TRUE(stored("SELECT count(*) FROM inbound_routes WHERE did IN ('4930777001', '4930777002', '4930777003')",
                       "3"));

    // The report names each recording once, and refuses nothing else.
    const std::string report = read_file(office.run() / "moves" / "report.json");
    const nlohmann::json entries = nlohmann::json::parse(report);
    std::map<std::string, int> refused;
    for (const auto& entry : entries["refused"]) {
        // The any-hour schedule an earlier case's move made already: the cases share one office.
        const std::string what = entry["what"].get<std::string>();
        if (what.starts_with("schedule At any hour")) continue;
        refused[what] += 1;
    }
    EXPECT_EQ(refused, (std::map<std::string, int>{{"recording oeffnungszeiten-sporthalle", 1},
                                                   {"recording Begruessung Schule", 1},
                                                   {"recording Sekretariat", 1}}))
        << report;
    for (const auto& entry : entries["refused"]) {
        if (entry["what"].get<std::string>().starts_with("schedule At any hour")) continue;
        EXPECT_NE(entry["said"].get<std::string>().find("pick it for each of them again in the area named"),
                  std::string::npos)
            << entry.dump();
    }
    for (const auto& entry : entries["done"]) {
        EXPECT_EQ(entry["said"].get<std::string>().find("ecording"), std::string::npos) << entry.dump();
    }

    // Each number rings: the hall's straight away, the main number's menu and the office's
    // greeting once nobody pressed a key.
    const std::size_t mark = office.log_mark();
    struct Ring {
        const char* number;
        Phone& phone;
    };
    for (const Ring& ring : {Ring{"4930777001", emil}, Ring{"4930777002", frida}, Ring{"4930777003", emil}}) {
        SCOPED_TRACE(ring.number);
        const std::size_t phone_mark = ring.phone.log_size();
        call_in(office, ring.number);
        EXPECT_TRUE(ring.phone.log_shows("Incoming call", phone_mark, 30s)) << ring.number << " rang nobody";
        ring.phone.answer();
        EXPECT_TRUE(ring.phone.log_shows("state changed to CONFIRMED", phone_mark));
        EXPECT_TRUE(joined("PJSIP/" + ring.phone.extension() + "-"));
        ring.phone.hang_up();
        EXPECT_TRUE(ring.phone.log_shows("is DISCONNECTED", phone_mark));
        EXPECT_TRUE(calls_ended(office));
    }
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
