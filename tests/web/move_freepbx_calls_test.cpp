// FreePBX dumps planned, carried over through the plugin door and rendered by the service's own
// applier: where a call goes in the dial plan that Asterisk is given, at the hours and on the days
// the old system knew.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "move_door_fixture.hpp"
#include "support/dial_plan_walk.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using quolix::testing::CallMoment;
using quolix::testing::DialPlanWalk;
using quolix::testing::read_file;

// A practice on an older FreePBX, its dump in Latin-1 (names and a greeting with umlauts): the
// main number passes the days off, then two greetings, then a morning that falls through to an
// afternoon (a lunch break between them), outside which an announcement goes on to a mailbox; the
// lab's line has a lunch break of its own; every other number (the catch-all, with no number of
// its own) rings the front desk at any hour.
const std::string practice = "INSERT INTO `users` (`extension`, `name`) VALUES ('201','Empfang M\xfcller'),"
                             "('202','Labor'),('203','Praxis B\xe4r');\n"
                             "INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES "
                             "(1,'\xd6" "ffnungszeiten Ansage','custom/oeffnungszeiten'),"
                             "(2,'Praxisinfo','custom/praxisinfo'),(3,'Geschlossen','custom/geschlossen'),"
                             "(4,'Feiertag','custom/feiertag');\n" +
                             std::string(R"(
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES
('201','secret','correct horse battery'),('202','secret','correct horse battery'),('203','secret','correct horse battery');
INSERT INTO `announcement` (`announcement_id`, `description`, `recording_id`, `post_dest`) VALUES
(1,'Welcome',1,'app-announcement-2,s,1'),(2,'Info',2,'timeconditions,1,1'),(3,'Closed',3,'ext-local,vmb201,1'),
(4,'Holiday',4,'app-blackhole,hangup,1');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Vormittag'),(2,'Nachmittag'),(3,'Feiertage'),(4,'Labor');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES
(1,'07:30-12:00|mon-fri|*|*'),(2,'14:00-18:30|mon-fri|*|*'),(3,'*|*|25|dec'),(3,'*|*|1|jan'),
(4,'8:00-12:00|mon-fri|*|*'),(4,'13:00-16:00|mon-fri|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Vormittag',1,'ext-local,201,1','timeconditions,2,1'),
(2,'Nachmittag',2,'ext-local,201,1','app-announcement-3,s,1'),
(3,'Feiertage',3,'app-announcement-4,s,1','app-announcement-1,s,1'),
(4,'Labor',4,'ext-local,202,1','app-announcement-3,s,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930100','Praxis','timeconditions,3,1',''),
('4930200','Labor','timeconditions,4,1',''),
('','Alle','ext-local,203,1','');
)");

TEST(MoveFreePbxCalls, APracticeIsCarriedOverAndCallsGoWhereTheyWentBefore) {
    testing_moves::AppliedForReal door;
    const json planned =
        door.press("move.plan", {{"freepbx_file", "data:application/sql;base64," + encode_base64(practice)}});
    ASSERT_EQ(planned["refused"], false) << planned;
    const json plan = json::parse(read_file(door.moves() / "plan.json"))["plan"];
    ASSERT_FALSE(plan["skipped"].empty());
    EXPECT_EQ(plan["skipped"][0],
              "the dump is not UTF-8, so it was read as Windows-1252, the Latin-1 that older MySQL dumps are written "
              "in; check that names with letters such as \u00e4, \u00f6, \u00fc and \u00df read right before carrying "
              "it over");

    using asterisk::test_wav::make_wav;
    const std::string wav =
        "data:audio/wav;base64," + encode_base64(make_wav({.data = asterisk::test_wav::pcm16({100, -100, 200, -200})}));
    const json given = door.press("move.sound", {{"move_sound_oeffnungszeiten-ansage", wav},
                                                 {"move_sound_praxisinfo", wav},
                                                 {"move_sound_geschlossen", wav},
                                                 {"move_sound_feiertag", wav}});
    EXPECT_EQ(given["refused"], false) << given;

    const DialPlanWalk walk(door.carry_over_planned());
    EXPECT_EQ(door.stored("SELECT display_name FROM endpoints WHERE extension = '201'"), "Empfang M\u00fcller");
    EXPECT_EQ(door.stored("SELECT display_name FROM endpoints WHERE extension = '203'"), "Praxis B\u00e4r");

    // 15 December 2026 is a Tuesday, 25 December a Friday.
    const CallMoment morning{"tue", 15, "dec", 9, 0};
    const CallMoment lunch{"tue", 15, "dec", 12, 30};
    const CallMoment afternoon{"tue", 15, "dec", 15, 0};
    const CallMoment evening{"tue", 15, "dec", 20, 0};
    const CallMoment day_off{"fri", 25, "dec", 9, 0};
    struct Case {
        std::string number;
        CallMoment when;
        std::string goes;
    } cases[] = {
        {"4930100", morning, "plays quolix/oeffnungszeiten-ansage, rings 201"},
        {"4930100", lunch, "plays quolix/oeffnungszeiten-ansage, rings 201"},
        {"4930100", afternoon, "plays quolix/oeffnungszeiten-ansage, rings 201"},
        {"4930100", evening, "closed: plays quolix/geschlossen"},
        {"4930100", day_off, "closed: plays quolix/feiertag"},
        {"4930200", morning, "rings 202"},
        {"4930200", afternoon, "rings 202"},
        {"4930200", evening, "closed: plays quolix/geschlossen"},
        {"4930200", day_off, "closed: plays quolix/feiertag"},
        {"4930999", morning, "rings 203"},
        {"4930999", afternoon, "rings 203"},
        // Nothing in front of the catch-all looked at the date: on a day off it rings 203 as on any other
        // day, after the day off's own announcement.
        {"4930999", day_off, "plays quolix/feiertag, rings 203"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk.incoming(c.number, c.when), c.goes)
            << c.number << " on " << c.when.weekday << " " << c.when.day << " " << c.when.month << " at "
            << c.when.hour << ":" << c.when.minute;
    }
}

// An office with a night service: outside the hours 202 rings, and on the days off, which play a
// greeting first, too.
const std::string night_service = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Empfang'),('202','Bereitschaft');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('201','secret','correct horse battery'),
('202','secret','correct horse battery');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (4,'Feiertag','custom/feiertag');
INSERT INTO `announcement` (`announcement_id`, `description`, `recording_id`, `post_dest`) VALUES
(4,'Holiday',4,'app-blackhole,hangup,1');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (3,'*|*|25|dec'),(5,'08:00-17:00|mon-fri|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(3,'Feiertage',3,'app-announcement-4,s,1','timeconditions,5,1'),
(5,'Dienst',5,'ext-local,201,1','ext-local,202,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930300','Zentrale','timeconditions,3,1','');
)";

TEST(MoveFreePbxCalls, OnADayOffTheNightServiceRingsAfterTheDayOffsGreeting) {
    testing_moves::AppliedForReal door;
    const json planned =
        door.press("move.plan", {{"freepbx_file", "data:application/sql;base64," + encode_base64(night_service)}});
    ASSERT_EQ(planned["refused"], false) << planned;
    using asterisk::test_wav::make_wav;
    const std::string wav =
        "data:audio/wav;base64," + encode_base64(make_wav({.data = asterisk::test_wav::pcm16({100, -100, 200, -200})}));
    const json given = door.press("move.sound", {{"move_sound_feiertag", wav}});
    EXPECT_EQ(given["refused"], false) << given;

    const DialPlanWalk walk(door.carry_over_planned());
    EXPECT_EQ(walk.incoming("4930300", {"tue", 15, "dec", 9, 0}), "rings 201");
    EXPECT_EQ(walk.incoming("4930300", {"tue", 15, "dec", 20, 0}), "rings 202");
    // The old box took calls through the last minute of 08:00-17:00, and so does the moved one.
    EXPECT_EQ(walk.incoming("4930300", {"tue", 15, "dec", 17, 0}), "rings 201");
    EXPECT_EQ(walk.incoming("4930300", {"tue", 15, "dec", 17, 1}), "rings 202");
    EXPECT_EQ(walk.incoming("4930300", {"fri", 25, "dec", 9, 0}), "plays quolix/feiertag, rings 202");
}

}  // namespace
}  // namespace quolix::web
