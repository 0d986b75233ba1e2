#include "api/api_builders.hpp"
#include "api/api_json.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix::api {
namespace {

struct Golden {
    std::string name;
    Json json;
    std::string want;
};

// Every answer type written from hand-made records: member order, null against "", [] and {}.
TEST(ApiTypes, EachTypeIsWrittenInItsOrderWithItsNullsAndEmpties) {
    Snapshot settings_snapshot;
    settings_snapshot.record_calls = "all";
    settings_snapshot.voicemail_mode = "none";
    settings_snapshot.hold_music = "";
    settings_snapshot.schedules = {{.name = "Night", .closed_announcement = "night"},
                                   {.name = "Standard", .closed_announcement = "vm-goodbye"},
                                   {.name = "Standard", .closed_announcement = "second"}};
    settings_snapshot.mail = {.host = "mail.example.org", .port = "587", .user = "office", .from = "", .tls = "",
                              .configured = false};
    settings_snapshot.report = {.mail = "a@example.org", .when = "daily", .hour = "7", .sent_at = "2026-09-08",
                                .out_at = "2026-09-07"};

    const std::vector<Golden> table = {
        {"extension woken by a driver",
         to_json(extension_from_record({.extension = "101", .display_name = "Anna", .registered = true,
                                        .wake_driver = "", .record_calls = "", .mail = "", .outbound_caller = "0301"})),
         R"({"extension":"101","display_name":"Anna","registered":true,"woken":true,"recording":"","mail":"","caller":"0301"})"},
        {"extension whose driver is none",
         to_json(extension_from_record({.extension = "102", .wake_driver = "none", .record_calls = "all"})),
         R"({"extension":"102","display_name":"","registered":false,"woken":false,"recording":"all","mail":"","caller":""})"},
        {"trunk without its secret",
         to_json(trunk_from_record({.name = "main", .host = "sip.example.org", .username = "u", .from_user = "f",
                                    .outbound_caller = "0302", .registers = true, .is_active = false})),
         R"({"name":"main","host":"sip.example.org","username":"u","from_user":"f","caller":"0302","registers":true,"active":false})"},
        {"route with fallbacks",
         to_json(route_from_record({.pattern = "_0X.", .trunk_name = "main", .fallback_trunks = {"b", "a"},
                                    .caller_id = "", .position = 10, .strip = 1, .prepend = "0049", .note = "n",
                                    .is_active = true})),
         R"({"pattern":"_0X.","trunk":"main","fallbacks":["b","a"],"caller":"","position":10,"strip":1,"prepend":"0049","note":"n","active":true})"},
        {"route without fallbacks", to_json(route_from_record({.pattern = "_X.", .position = -3})),
         R"({"pattern":"_X.","trunk":"","fallbacks":[],"caller":"","position":-3,"strip":0,"prepend":"","note":"","active":false})"},
        {"the catch-all number",
         to_json(number_from_record({.did = "", .target = "600", .is_active = true, .announcement = "",
                                     .priority = 10, .schedule = "Standard"})),
         R"({"did":"","target":"600","announcement":"","priority":10,"schedule":"Standard","active":true})"},
        {"group with members",
         to_json(group_from_record({.number = "600", .label = "All", .seconds = 30, .members = {"102", "101"},
                                    .is_active = true, .record_calls = "none"})),
         R"({"number":"600","label":"All","seconds":30,"recording":"none","members":["102","101"],"active":true,"unanswered":""})"},
        {"group without members", to_json(group_from_record({.number = "601"})),
         R"({"number":"601","label":"","seconds":0,"recording":"","members":[],"active":false,"unanswered":""})"},
        {"queue with agents",
         to_json(queue_from_record({.number = "700", .label = "Sales", .strategy = "ringall", .max_wait = 0,
                                    .members = {{.extension = "101", .signed_in = true, .paused = true,
                                                 .pause_reason = "lunch"},
                                                {.extension = "102"}},
                                    .is_active = true, .record_calls = "", .announce_position = true,
                                    .announce_holdtime = false, .announce_every = 60, .offer_callback = true,
                                    .service_seconds = 20})),
         R"({"number":"700","label":"Sales","strategy":"ringall","max_wait":0,"recording":"","announce":"position","announce_every":60,"offer_callback":true,"service_seconds":20,"agents":[{"extension":"101","signed_in":true,"paused":true,"reason":"lunch"},{"extension":"102","signed_in":false,"paused":false,"reason":""}],"active":true,"unanswered":""})"},
        {"queue without agents", to_json(queue_from_record({.number = "701"})),
         R"({"number":"701","label":"","strategy":"","max_wait":0,"recording":"","announce":"no","announce_every":0,"offer_callback":false,"service_seconds":0,"agents":[],"active":false,"unanswered":""})"},
        {"menu with choices",
         to_json(menu_from_record({.number = "800", .label = "Main", .announcement = "welcome",
                                   .timeout_target = "", .invalid_target = "700",
                                   .choices = {"1 → 101", "# → 600", "* → 700"}, .is_active = true})),
         R"({"number":"800","label":"Main","announcement":"welcome","timeout_target":"","invalid_target":"700","choices":{"#":"600","*":"700","1":"101"},"active":true})"},
        {"menu without choices", to_json(menu_from_record({.number = "801"})),
         R"({"number":"801","label":"","announcement":"","timeout_target":"","invalid_target":"","choices":{},"active":false})"},
        {"schedule",
         to_json(schedule_from_record({.name = "Standard", .hours = "08:00-17:00,mon-fri,*,*",
                                       .closed_announcement = "vm-goodbye", .closed_target = ""})),
         R"({"name":"Standard","hours":"08:00-17:00,mon-fri,*,*","from":"08:00","to":"17:00","days":"mon-fri","closed_announcement":"vm-goodbye","closed_target":""})"},
        {"holiday",
         to_json(holiday_from_record({.name = "Christmas", .spec = "*,*,25,dec", .announcement = "", .is_active = true})),
         R"({"name":"Christmas","day":25,"month":"dec","announcement":"","active":true})"},
        {"sound", to_json(sound_from_file({.reference = "quolix/welcome", .name = "welcome"})),
         R"({"name":"welcome","reference":"quolix/welcome"})"},
        {"person without extension or phones", to_json(person_from_record({.username = "anna", .is_admin = true})),
         R"({"username":"anna","administers":true,"extension":null,"phones":[]})"},
        {"person with an extension and phones",
         to_json(person_from_record({.username = "ben", .is_admin = false, .extension = "",
                                     .phones = {{.fingerprint = "f1", .label = "Desk", .seen = "2026-09-08 09:12"},
                                                {.fingerprint = "f2", .label = "", .seen = std::nullopt}}})),
         R"({"username":"ben","administers":false,"extension":"","phones":[{"fingerprint":"f1","label":"Desk","last_seen":"2026-09-08 09:12"},{"fingerprint":"f2","label":"","last_seen":null}]})"},
        {"message",
         to_json(message_from_record({.extension = "101", .id = "msg0000", .caller = "unknown caller",
                                      .left_at = "Mon Sep  7 09:12:00 AM UTC 2026", .seconds = 12})),
         R"({"extension":"101","id":"msg0000","caller":"unknown caller","left_at":"Mon Sep  7 09:12:00 AM UTC 2026","seconds":12})"},
        {"settings", to_json(settings_from_snapshot(settings_snapshot)),
         R"({"recording":"all","voicemail":"none","hold_music":"","closed_announcement":"vm-goodbye","mail":{"host":"mail.example.org","port":"587","username":"office","from":"","tls":"","configured":false},"report":{"mail":"a@example.org","when":"daily","hour":"7","sent_on":"2026-09-07","attempted_on":"2026-09-08"}})"},
        {"installation",
         to_json(Installation{.version = "0.0.20260917.308", .sip_domain = "pbx.example.org",
                              .public_url = "https://pbx.example.org", .asterisk = false,
                              .counts = Counts{.schedules = 3}}),
         R"({"version":"0.0.20260917.308","sip_domain":"pbx.example.org","public_url":"https://pbx.example.org","asterisk":false,"counts":{"extensions":0,"trunks":0,"routes":0,"numbers":0,"groups":0,"queues":0,"menus":0,"schedules":3,"holidays":0,"sounds":0,"people":0,"messages":0}})"},
        {"health", to_json(Health{.ok = true, .asterisk = true, .status = "up"}),
         R"({"ok":true,"asterisk":true,"status":"up"})"},
        {"pairing", to_json(Pairing{.said = "s", .token = "t", .setup_url = "u"}),
         R"({"said":"s","token":"t","setup_url":"u"})"},
    };
    for (const Golden& row : table) EXPECT_EQ(row.json.dump(), row.want) << row.name;
}

// The list's own writer of an extension gives the same text as its tree, whatever its texts hold.
TEST(ApiTypes, AnExtensionWrittenDirectlyIsItsTreeText) {
    const std::string texts[] = {"", "Müller → 😀", "quote \" and \\", std::string("tab\tNUL \0 \x1f", 12),
                                 "\xff broken"};
    for (const std::string& text : texts) {
        for (const bool flag : {false, true}) {
            const Extension extension{.extension = text, .display_name = text, .registered = flag, .woken = !flag,
                                      .recording = "all", .mail = text, .caller = text};
            std::string written = "x";
            write_json(written, extension);
            EXPECT_EQ(written, "x" + to_json(extension).dump(-1, ' ', false, Json::error_handler_t::replace)) << text;
        }
    }
}

TEST(ApiTypes, TheBoardAndTheCallsAreBuiltFromTheSnapshot) {
    Snapshot snapshot;
    snapshot.queue_figures = {{.number = "700", .label = "Sales", .waiting = 2, .free = 1, .busy = 3, .paused = 4,
                               .answered = 5, .abandoned = 6, .average_wait = 7, .in_time = 8, .service_seconds = 20}};
    EXPECT_EQ(to_json(board_from_snapshot(snapshot)).dump(),
              R"([{"number":"700","label":"Sales","waiting":2,"free":1,"on_call":3,"paused":4,"answered":5,"abandoned":6,"average_wait":7,"in_time":8,"service_seconds":20}])");

    EXPECT_EQ(to_json(calls_from_snapshot(Snapshot{})).dump(),
              R"({"calls":[],"matched":0,"listed":0,"totals":{"calls":0,"answered":0,"missed":0,"abandoned":0,"average_wait":0,"longest_wait":0,"answered_by":[]},"queues":[]})");

    snapshot.call_list = {
        {.from_number = "0301", .dialled = "", .answered_by = "101", .answered = true, .talk_ms = 0,
         .started = "07.09. 09:12", .started_at = "2026-09-07T07:12:00Z", .recording = "c1", .queue = "700", .waited_ms = 1500, .abandoned = false,
         .queues = {"699", "700"}},
        {.circle = "671"},
    };
    snapshot.call_counts.matched = 12;
    snapshot.call_counts.listed = 2;
    snapshot.call_counts.figures.totals = {.calls = 12, .answered = 8, .missed = 3, .abandoned = 1,
                                           .average_wait = 4, .longest_wait = 9};
    snapshot.call_counts.figures.answered_by = {{.answered_by = "101", .calls = 8}};
    snapshot.call_counts.queues = {{.number = "700", .label = "", .calls = 5, .answered = 4, .abandoned = 1,
                                    .average_wait = 2, .longest_wait = 3}};
    EXPECT_EQ(to_json(calls_from_snapshot(snapshot)).dump(),
              R"({"calls":[)"
              R"({"started":"2026-09-07T07:12:00Z","from":"0301","dialled":"","answered_by":"101","answered":true,"talk_ms":0,"queue":"700","waited_ms":1500,"abandoned":false,"recording":"c1","queues":["699","700"],"circle":null},)"
              R"({"started":null,"from":null,"dialled":null,"answered_by":null,"answered":false,"talk_ms":null,"queue":null,"waited_ms":null,"abandoned":false,"recording":null,"queues":[],"circle":"671"}],)"
              R"("matched":12,"listed":2,)"
              R"("totals":{"calls":12,"answered":8,"missed":3,"abandoned":1,"average_wait":4,"longest_wait":9,"answered_by":[{"extension":"101","calls":8}]},)"
              R"("queues":[{"number":"700","label":"","calls":5,"answered":4,"abandoned":1,"average_wait":2,"longest_wait":3}]})");
}

TEST(ApiTypes, HoursSplitIntoOpeningClosingAndDays) {
    const struct {
        const char* hours;
        HoursSplit want;
    } table[] = {
        {"08:00-17:00,mon-fri,*,*", {"08:00", "17:00", "mon-fri"}},
        {"08:00-17:00", {"08:00", "17:00", ""}},
        {"0800,mon-sat", {"", "", "mon-sat"}},
        {"08:00-12:00-13:00,mon-sun", {"08:00", "12:00-13:00", "mon-sun"}},
        {"-17:00,mon-fri", {"", "17:00", "mon-fri"}},
        {"", {"", "", ""}},
    };
    for (const auto& row : table) {
        const HoursSplit got = split_hours(row.hours);
        EXPECT_EQ(got.from, row.want.from) << row.hours;
        EXPECT_EQ(got.to, row.want.to) << row.hours;
        EXPECT_EQ(got.days, row.want.days) << row.hours;
    }
}

TEST(ApiTypes, AHolidaySpecGivesItsDayAndMonth) {
    const struct {
        const char* spec;
        std::int32_t day;
        const char* month;
    } table[] = {
        {"*,*,25,dec", 25, "dec"},
        {"*,*,x,dec", 0, "dec"},
        {"*,*,25", 25, ""},
        {"*,*,+7,jan", 7, "jan"},
        {"*,*,-7,jan", 0, "jan"},
        {"*,*,+,jan", 0, "jan"},
        {"*,*,99999999999,jan", 0, "jan"},
        {"*,*,2147483647,jan", 2147483647, "jan"},
        {"*,*,2147483648,jan", 0, "jan"},
        {"*,*, 5,may,extra", 0, "may"},
        {"*,*", 0, ""},
        {"", 0, ""},
    };
    for (const auto& row : table) {
        EXPECT_EQ(holiday_day(row.spec), row.day) << row.spec;
        EXPECT_EQ(holiday_month(row.spec), row.month) << row.spec;
    }
}

TEST(ApiTypes, MenuChoicesGoInByteOrderOfTheirKeys) {
    EXPECT_EQ(to_json(menu_from_record({.choices = {"1 → 101", "# → 600", "* → 700"}})).at("choices").dump(),
              R"({"#":"600","*":"700","1":"101"})");
    EXPECT_EQ(menu_choices({"9 → a → b", "no separator", "0 →", "5 → 105", "5 → 106"}),
              (std::map<std::string, std::string>{{"5", "106"}, {"9", "a → b"}}));
}

TEST(ApiTypes, AnnounceFollowsTheTwoFlags) {
    EXPECT_EQ(announce_word(true, true), "both");
    EXPECT_EQ(announce_word(true, false), "position");
    EXPECT_EQ(announce_word(false, true), "holdtime");
    EXPECT_EQ(announce_word(false, false), "no");
}

TEST(ApiTypes, OnlyAScheduleNamedExactlyStandardGivesTheClosedAnnouncement) {
    Snapshot snapshot;
    snapshot.schedules = {{.name = "standard", .closed_announcement = "lower"},
                          {.name = "Standard ", .closed_announcement = "blank"}};
    EXPECT_EQ(settings_from_snapshot(snapshot).closed_announcement, "");
    snapshot.schedules.push_back({.name = "Standard", .closed_announcement = "the one"});
    EXPECT_EQ(settings_from_snapshot(snapshot).closed_announcement, "the one");
}

}  // namespace
}  // namespace quolix::api
