/*
 * Calls the database lookups behind the actions' checks directly and compares their answers with
 * tables of expected ones: what a number belongs to, whether a target answers, which number a
 * route's pattern would carry away, and what still uses a thing. The fixture seeds one
 * installation and keeps one reading connection open, through which the checks run. Tests that
 * need another state change it with t_.execute between checks, and the next check sees the change.
 * The last test takes three tables away to see how failures are worded.
 */
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "actions/checks.hpp"
#include "actions/expect_checked.hpp"
#include "support/test_database.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::accepts;
using testing::expect_checked;
using testing::refuses;
using testing::Schema;
using testing::TestDatabase;
using testing::Want;

using quolix::testing::en;
using quolix::testing::de;

// Wraps the values the way a request carries them, under "arguments". An empty object stands for a
// request in which no field was given.
Arguments arguments(json values) { return Arguments(json{{"arguments", std::move(values)}}); }

// An installation with one of everything: 40 is both an extension and a menu, and every kind of
// use that keeps a thing from being removed is there once.
constexpr const char* checks_database_installation = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false);
INSERT INTO endpoints (extension, secret, user_id) VALUES
    ('11', 's', (SELECT id FROM users WHERE username = 'anna')), ('12', 's', NULL), ('13', 's', NULL),
    ('14', 's', NULL), ('40', 's', NULL), ('110', 's', NULL);
INSERT INTO ring_groups (number) VALUES ('20'), ('21'), ('22');
INSERT INTO ring_group_members (group_number, extension) VALUES ('20', '12');
INSERT INTO call_queues (number) VALUES ('30'), ('31'), ('32');
INSERT INTO call_queue_members (queue_number, extension) VALUES ('30', '13');
INSERT INTO callbacks (queue, number) VALUES ('31', '0301');
INSERT INTO callbacks (queue, number, done_at) VALUES ('32', '0302', now());
INSERT INTO menus (number, announcement, timeout_target, invalid_target) VALUES
    ('40', 'quolix/welcome', '', ''), ('41', 'welcome', '', '21'), ('42', 'welcome', '', '');
INSERT INTO menu_choices (menu_number, digit, target) VALUES ('42', '1', '22');
INSERT INTO schedules (name, hours, closed_announcement, closed_target) VALUES
    ('Abend', '18:00-21:59,mon-fri,*,*', 'closed', '14'), ('Leer', '08:00-09:00,mon-fri,*,*', 'x', '');
INSERT INTO trunks (name, host, username, secret) VALUES
    ('main', 'h', 'u', 's'), ('spare', 'h', 'u', 's'), ('last', 'h', 'u', 's'), ('idle', 'h', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES
    ('_0X.', 'main', 'spare'), ('_00X.', 'main', 'idle2,last');
INSERT INTO inbound_routes (did, target, announcement, schedule) VALUES ('0301', '20', 'hello', 'Abend');
INSERT INTO holidays (name, spec, announcement) VALUES ('xmas', '*,*,25,dec', 'festive');
INSERT INTO settings (key, value) VALUES ('callback_announcement', 'thanks')
    ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value;
)sql";

// The checks read as an action's transaction would; here each statement stands alone, so one
// that fails leaves the next readable.
class CheckDatabase : public ::testing::Test {
protected:
    // Runs after the members below are built, so the reading connection is already open when the
    // rows arrive. It sees them because each of its statements reads the database afresh.
    void SetUp() override { t_.execute(checks_database_installation); }
    // The checks take a Reader&; handing out the one nontransaction lets a test make any number of
    // checks over the same connection.
    Reader& reader() { return reader_; }
    // The order of these three members matters: the connection needs the database's address, and
    // the reader needs the connection. They are destroyed in reverse, so the reader is finished
    // before its connection closes.
    TestDatabase t_{Schema::migrated};
    pqxx::connection connection_{t_.conninfo()};
    // Holds connection_ for the whole test. libpqxx allows one active transaction object per
    // connection, so a test that needs another must open a connection of its own.
    pqxx::nontransaction reader_{connection_};
};

// The seed makes 40 both an extension and a menu, and the answer must be the extension: the kinds
// are tried in a fixed order and the first hit wins.
TEST_F(CheckDatabase, WhatIsOnProbesTheKindsInOrder) {
    struct Case {
        const char* number;
        std::optional<std::string> want;
    } cases[] = {
        {"11", "an extension"}, {"40", "an extension"}, {"20", "a ring group"}, {"30", "a queue"},
        {"41", "a menu"},       {"99", std::nullopt},   {"main", std::nullopt},
    };
    {
        for (const auto& c : cases) {
            auto on = what_is_on(reader(), c.number);
            EXPECT_TRUE(on.ok()) << c.number;
            // EXPECT_TRUE lets the test go on after a failure, so this guard keeps a failed result
            // from being read as a value.
            if (on) EXPECT_EQ(*on, c.want) << c.number;
        }
        // The trunk main is no number, so what_is_on gave nothing for it above. Asking for the
        // trunk kind by name does find it.
        auto trunk = number_taken(reader(), trunk_kind, "main");
        EXPECT_EQ(trunk.value(), std::optional<std::string>("a trunk"));
    }
}

// Two checks with the same rule and different wording: a target must belong to something that
// answers, or be empty. Only the closed target's refusal offers the announcement as the way out,
// since empty has that meaning there.
TEST_F(CheckDatabase, TargetsMustAnswer) {
    const char* const nobody = "Nothing answers {target}, so a caller sent there reaches nobody.";
    const char* const closed =
        "Nothing answers {target}, so nothing can ring there outside the hours. Leave it empty for the announcement.";
    // accepts() without a value fits check_target, which gives only a status. read_closed_target
    // gives the text to store, so its rows also fix the trimming: " 41 " comes back as "41" and a
    // lone blank as "".
    struct Case {
        const char* name;
        Language language;
        const char* target;
        Want want;
    } targets[] = {
        {"empty sends nowhere", en, "", accepts()},
        {"a queue", en, "30", accepts()},
        {"nothing numbered so", en, "999", refuses(nobody, {{"target", "999"}})},
        {"German", de, "998", refuses(nobody, {{"target", "998"}})},
    }, closed_targets[] = {
        {"empty plays the announcement", en, " ", accepts("")},
        {"a menu, trimmed", en, " 41 ", accepts("41")},
        {"nothing numbered so", en, "999", refuses(closed, {{"target", "999"}})},
        {"German", de, "997", refuses(closed, {{"target", "997"}})},
    };
    {
        for (const auto& c : targets) {
            expect_checked(check_target(reader(), c.language, c.target), c.language, c.want, c.name);
        }
        for (const auto& c : closed_targets) {
            auto got = read_closed_target(reader(), c.language, arguments({{"closed_target", c.target}}));
            expect_checked(got, c.language, c.want, c.name);
        }
    }
}

// A route whose pattern fits an internal number would take calls away from it, so the check names
// the first such number and its kind. Emergency numbers are passed over, even where the seed has
// an extension of that number.
TEST_F(CheckDatabase, CarriedNumbersLeaveTheEmergencyNumbersOut) {
    // In Asterisk's patterns a leading _ starts a pattern, X is one digit, [3] a set of digits and
    // a final dot one or more further characters. So _1X. needs three characters and misses 11 to
    // 14, while _1[3] fits 13 alone. Without the underscore, 41 is taken literally. _0X. would fit
    // 0301, but that is a number from outside and does not count.
    struct Case {
        const char* pattern;
        std::optional<CarriedNumber> want;
    } cases[] = {
        {"_1X.", std::nullopt},  // only 110 has three digits, and it is an emergency number
        {"_11X", std::nullopt},
        {"_1[3]", CarriedNumber{"13", "an extension"}},
        {"_2[0]", CarriedNumber{"20", "a ring group"}},
        {"_32", CarriedNumber{"32", "a queue"}},
        {"_0X.", std::nullopt},
        {"41", CarriedNumber{"41", "a menu"}},
    };
    {
        for (const auto& c : cases) {
            auto carried = find_carried_number(reader(), c.pattern);
            EXPECT_TRUE(carried.ok()) << c.pattern;
            if (carried) EXPECT_EQ(*carried, c.want) << c.pattern;
        }
    }
}

// Plain lookups that answer with a value or with nothing, and so cannot tell an extension without
// a holder from one that does not exist.
TEST_F(CheckDatabase, HoldersAndInboundTargets) {
    {
        EXPECT_EQ(extension_holder(reader(), "11"), std::optional<std::string>("anna"));
        EXPECT_EQ(extension_holder(reader(), "12"), std::nullopt) << "nobody holds it";
        EXPECT_EQ(extension_holder(reader(), "99"), std::nullopt) << "no such extension";
        EXPECT_EQ(inbound_target_of(reader(), "0301"), std::optional<std::string>("20"));
        // 0302 is in the seed only as the number of a finished call back; without an inbound route
        // it has no target.
        EXPECT_EQ(inbound_target_of(reader(), "0302"), std::nullopt);
    }
}

// An empty field is handled differently by the two checks: no extension is simply accepted,
// whereas no schedule is read as Standard. Both refuse a name that is not in the database.
TEST_F(CheckDatabase, ExtensionsAndSchedulesMustExist) {
    const char* const no_extension = "There is no extension {extension}, so nobody can be given it.";
    const char* const no_schedule =
        "There is no schedule called {schedule}. Add it under Schedules first, then route the number.";
    // The seed does not add a schedule called Standard, yet the blank row is accepted, so the
    // migrated database brings it along. "abend" is refused beside the existing Abend because
    // letter case counts.
    struct Case {
        const char* name;
        Language language;
        const char* given;
        Want want;
    } extensions[] = {
        {"none given", en, "", accepts()},
        {"one that exists", en, "12", accepts()},
        {"one that does not", en, "99", refuses(no_extension, {{"extension", "99"}})},
        {"German", de, "98", refuses(no_extension, {{"extension", "98"}})},
    }, schedules[] = {
        {"empty is Standard", en, "  ", accepts("Standard")},
        {"one that exists, trimmed", en, " Abend ", accepts("Abend")},
        {"names are exact", en, "abend", refuses(no_schedule, {{"schedule", "abend"}})},
        {"German", de, "Nacht", refuses(no_schedule, {{"schedule", "Nacht"}})},
    };
    {
        for (const auto& c : extensions) {
            expect_checked(check_extension_exists(reader(), c.language, c.given), c.language, c.want, c.name);
        }
        for (const auto& c : schedules) {
            auto got = read_inbound_schedule(reader(), c.language, arguments({{"inbound_schedule", c.given}}));
            expect_checked(got, c.language, c.want, c.name);
        }
    }
    // Takes away the row that the blank case above relied on, so this has to come after the loop.
    t_.execute("DELETE FROM schedules WHERE name = 'Standard'");
    {
        // The field is missing here instead of blank, and still means Standard. The default is
        // looked up like any typed name, so it is refused once the schedule is gone.
        auto got = read_inbound_schedule(reader(), en, arguments(json::object()));
        expect_checked(got, en, refuses(no_schedule, {{"schedule", "Standard"}}), "Standard is looked up too");
    }
}

// The fallbacks are read in order, and each is held against the trunks the route already tries:
// its own trunk and the fallbacks before it.
TEST_F(CheckDatabase, FallbacksAreExistingTrunksNotTriedYet) {
    const char* const again =
        "{name} is already tried by this route, so it cannot be tried again. Pick another trunk as the fallback, or "
        "none.";
    const char* const missing =
        "There is no trunk called {name} to fall back to. Pick one of the trunks listed, or none.";
    // The result is one text joined by commas, as the route stores it: " spare " and "last" give
    // "spare,last", and a second without a first gives just "last", with no empty place before it.
    // The row with gone and main has two faults; the refusal is about gone, so the first field is
    // judged fully before the second.
    struct Case {
        const char* name;
        Language language;
        json arguments;
        Want want;
    } cases[] = {
        {"no fallback", en, json::object(), accepts("")},
        {"two in the order tried", en, {{"route_fallback_1", " spare "}, {"route_fallback_2", "last"}},
         accepts("spare,last")},
        {"a second without a first", en, {{"route_fallback_2", "last"}}, accepts("last")},
        {"the route's own trunk", en, {{"route_fallback_1", "main"}}, refuses(again, {{"name", "main"}})},
        {"the same twice", en, {{"route_fallback_1", "spare"}, {"route_fallback_2", "spare"}},
         refuses(again, {{"name", "spare"}})},
        {"a trunk that is not there", en, {{"route_fallback_1", "gone"}, {"route_fallback_2", "main"}},
         refuses(missing, {{"name", "gone"}})},
        {"German", de, {{"route_fallback_2", "gone"}}, refuses(missing, {{"name", "gone"}})},
    };
    {
        for (const auto& c : cases) {
            // The last argument is the route's own trunk, which is why main counts as tried
            // although neither fallback field has named it before.
            auto got = read_route_fallbacks(reader(), c.language, arguments(c.arguments), "main");
            expect_checked(got, c.language, c.want, c.name);
        }
    }
}

// A thing may be removed only when nothing uses it. The check gives the reason as a phrase that
// fits after "cannot be removed:", or nothing when the thing is free.
TEST_F(CheckDatabase, WhatUsesGivesTheFirstReasonOfItsKind) {
    // Each reason goes back to one seeded row: 12 is a member of group 20, 13 of queue 30, and
    // Abend sends callers to 14 when closed. Extension 11 belongs to anna, but having a holder is
    // no use in this sense. Queue 31 is kept by a call back still open; the one for queue 32 has
    // its done_at set and no longer counts.
    struct Case {
        // A kind the check finds no uses for gives nothing, not an error, and kinds are matched by
        // letter case: "Trunk" finds nothing for main although "trunk" does. A misspelt kind
        // therefore looks like a thing that is free.
        const char* kind;
        // Keys are compared whole, also inside the comma-separated fallback list: 'idle2,last'
        // makes last used but leaves idle free, although idle2 begins with it. Sounds are compared
        // with their folder, so quolix/welcome is found through menu 40, not through the menus
        // that play welcome.
        const char* key;
        std::optional<std::string> want;
    } cases[] = {
        {"endpoint", "12", "it is in a ring group"},
        {"endpoint", "13", "it takes calls in a queue"},
        {"endpoint", "14", "a schedule rings it outside the hours"},
        {"endpoint", "11", std::nullopt},
        {"group", "20", "a number from outside rings it"},
        {"group", "21", "a menu sends callers to it when nothing is pressed"},
        {"group", "22", "a menu key sends callers to it"},
        {"queue", "31", "somebody is still waiting for a call back from it"},
        {"queue", "32", std::nullopt},
        {"menu", "00", "every other number from outside rings it"},
        {"menu", "42", std::nullopt},
        {"trunk", "main", "a route still goes out over it"},
        {"trunk", "spare", "a route still goes out over it"},
        {"trunk", "last", "a route still goes out over it"},
        {"trunk", "idle", std::nullopt},
        {"sound", "closed", "a schedule plays it outside the hours"},
        {"sound", "festive", "a day off plays it"},
        {"sound", "quolix/welcome", "a menu plays it"},
        {"sound", "hello", "a number from outside plays it"},
        {"sound", "thanks", "a caller hears it after asking for a call back"},
        {"sound", "unused", std::nullopt},
        {"schedule", "Abend", "a number from outside keeps its hours"},
        {"schedule", "Standard", "every other number from outside keeps its hours"},
        {"schedule", "Leer", std::nullopt},
        {"outbound", "_0X.", std::nullopt},
        {"Trunk", "main", std::nullopt},
    };
    {
        for (const auto& c : cases) {
            auto uses = what_uses(reader(), c.kind, c.key);
            EXPECT_TRUE(uses.ok()) << c.kind << " " << c.key;
            if (uses) EXPECT_EQ(*uses, c.want) << c.kind << " " << c.key;
        }
    }
    // A route of the empty did takes every number not listed, so the setting and the first
    // schedule no longer do.
    t_.execute("INSERT INTO inbound_routes (did, target, schedule) VALUES ('', '20', 'Abend')");
    {
        // Menu 00 and the schedule Standard were in use only for numbers without a route of their
        // own. The new route names group 20 and Abend, so both are free now.
        EXPECT_EQ((what_uses(reader(), "menu", "00")).value(), std::nullopt);
        EXPECT_EQ((what_uses(reader(), "schedule", "Standard")).value(), std::nullopt);
    }
}

// Each failed lookup must say what was being checked and add the database's text. The checks run
// first and are judged afterwards, each from its own kept result.
TEST_F(CheckDatabase, DatabaseFailuresAreWorded) {
    // Tables that cannot be read: every lookup of them fails.
    t_.execute(
        "ALTER TABLE endpoints RENAME TO endpoints_away; ALTER TABLE schedules RENAME TO schedules_away;"
        "ALTER TABLE trunks RENAME TO trunks_away");
    std::optional<Result<std::optional<std::string>>> taken, sound_uses, member_uses;
    std::optional<Status> target, exists;
    std::optional<Result<std::optional<CarriedNumber>>> carried;
    std::optional<Result<std::string>> schedule, fallbacks;
    // Starts with a text the lookup would not give, so that the empty result compared at the end
    // is known to come from the call.
    std::optional<std::string> holder = "not asked";
    {
        // what_is_on takes no language, which is why its failure is in English even when
        // check_target was asked in German.
        taken = what_is_on(reader(), "11");
        target = check_target(reader(), de, "11");
        carried = find_carried_number(reader(), "_1X.");
        // Extension 12 is found in its ring group before the renamed schedules would be read, so
        // this one succeeds in the midst of the failures.
        member_uses = what_uses(reader(), "endpoint", "12");
        // No recording is called x, but the schedules table has to be read to know that nothing
        // plays it, so the answer is a failure and not "unused".
        sound_uses = what_uses(reader(), "sound", "x");
        exists = check_extension_exists(reader(), de, "11");
        schedule = read_inbound_schedule(reader(), en, arguments(json::object()));
        fallbacks = read_route_fallbacks(reader(), en, arguments({{"route_fallback_1", "spare"}}), "main");
        holder = extension_holder(reader(), "11");
    }
    ASSERT_FALSE(taken->ok());
    EXPECT_TRUE(starts_with(taken->error().text(), "Could not check whether 11 is free: ")) << "English only";
    EXPECT_NE(taken->error().text().find("endpoints"), std::string::npos) << "with the database's text";

    ASSERT_FALSE(target->ok());
    EXPECT_EQ(target->error().text(), taken->error().text()) << "the probe's sentence, passed on untranslated";

    ASSERT_FALSE(carried->ok());
    EXPECT_TRUE(starts_with(carried->error().text(), "Could not check what _1X. would carry away: "));

    EXPECT_TRUE(member_uses->ok()) << "the memberships come first and are readable";
    ASSERT_FALSE(sound_uses->ok());
    EXPECT_TRUE(starts_with(sound_uses->error().text(), "Could not check what uses x: "));

    ASSERT_FALSE(exists->ok());
    auto german = std::string(translate(de, "Could not check the extensions: {error}"));
    // The German template is cut at its {error} placeholder, because what follows there is the
    // database's own text and not fixed.
    EXPECT_TRUE(starts_with(exists->error().text(), german.substr(0, german.find("{error}"))));

    ASSERT_FALSE(schedule->ok());
    EXPECT_TRUE(starts_with(schedule->error().text(), "Could not check the schedules: "));

    ASSERT_FALSE(fallbacks->ok());
    EXPECT_TRUE(starts_with(fallbacks->error().text(), "Could not read the trunks: "));

    EXPECT_EQ(holder, std::nullopt) << "a failure reads as nobody";
    // The helper that words a schedule failure, called with a known text so that the whole
    // sentence can be compared and not just its beginning.
    EXPECT_EQ(schedules_error(en, "gone"), "Could not check the schedules: gone");
}

}  // namespace
}  // namespace quolix
