/*
 * Puts typed text through the checks that turn it into stored values: numbers, times, opening
 * hours, days off, catch-all patterns, sound names and the loss of emergency numbers. A test is
 * mostly a table of named rows with a loop below it. A row's text goes in directly or is wrapped
 * by arguments_of, and the outcome is held against a Want, which is an accepted value or a refusal
 * with its placeholders. The plain parsers return an optional and are compared with EXPECT_EQ.
 * Tests share no state and may run in any order; the sound test makes a temporary folder of its
 * own.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "actions/checks.hpp"
#include "actions/expect_checked.hpp"
#include "support/run_task.hpp"
#include "support/languages.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::accepts;
using testing::expect_checked;
using testing::refuses;
using testing::run_task;
using testing::TempDir;
using testing::Want;

using quolix::testing::en;
using quolix::testing::de;

// The fields sit one level down, under the key "arguments", so a table row can list its fields
// alone. The values are taken by copy and then moved, which leaves the row's own JSON intact for
// later use.
Arguments arguments_of(json values) { return Arguments(json{{"arguments", std::move(values)}}); }

// The parser takes one optional sign and then decimal digits: "0010" is 10, not an octal 8. It
// does not trim, so " 1" yields nothing, and a caller that wants to allow blanks has to remove
// them first. Both ends of the signed 32-bit range are tested together with the value just past
// them, where the result must be empty and not a wrapped number.
TEST(WholeNumber, SignedThirtyTwoBitWithOptionalSign) {
    struct Case {
        const char* text;
        // An empty optional, written {} in the rows, means the text is no whole number. It must
        // stay distinct from 0, which "0" yields.
        std::optional<std::int32_t> want;
    } cases[] = {
        {"0", 0},          {"+7", 7},          {"-7", -7},      {"0010", 10},   {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}}, {"-2147483649", {}}, {"", {}},      {"+", {}},      {"-", {}},
        {"1.5", {}},       {" 1", {}},         {"1 ", {}},      {"0x1", {}},    {"+-1", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.want) << c.text;
}

// Blanks around the number are removed before the digits are looked at, so "  0301234 " is stored
// as "0301234", while "030 1234" keeps its inner blank and is refused. Empty text is a valid
// choice here and comes back as an empty value, not as a refusal.
TEST(CallerNumber, DigitsOnlyOrEmpty) {
    const char* const refusal =
        "The number shown outside is digits only. Empty shows the number of whatever carries the call.";
    struct Case {
        const char* name;
        Language language;
        const char* text;
        Want want;
    } cases[] = {
        {"empty shows the carrier's number", en, "", accepts("")},
        {"blanks around are trimmed", en, "  0301234 ", accepts("0301234")},
        {"a leading plus is refused", en, "+49301", refuses(refusal)},
        {"a blank inside is refused", en, "030 1234", refuses(refusal)},
        {"letters are refused, in German too", de, "030-ABC", refuses(refusal)},
    };
    // The row's language goes both to the check and to the comparison, because the tables write a
    // refusal in English even for the German rows.
    for (const auto& c : cases) expect_checked(check_caller_number(c.language, c.text), c.language, c.want, c.name);
}

// A missing field and a blank one both mean 0. The bounds belong to the range: 10 passes and 11
// does not. The row beyond 32 bits is chosen with care: 4294967301 is 2^32 + 5, so a conversion
// that dropped the upper bits would turn it into an acceptable 5.
TEST(Priority, WholeNumberFromZeroToTen) {
    const char* const refusal = "Priority is a number from 0 to 10. Most numbers are 0; a higher one is served first.";
    struct Case {
        const char* name;
        Language language;
        // A pair in double braces becomes a JSON object with one key. The row without fields needs
        // json::object(), since empty braces would make a JSON null. The row with the bare number
        // 5 shows that a value which is not a string counts as not given, and so ends as 0 instead
        // of 5.
        json arguments;
        Want want;
    } cases[] = {
        {"missing is 0", en, json::object(), accepts("0")},
        {"blank is 0", en, {{"inbound_priority", "  "}}, accepts("0")},
        {"a plus sign", en, {{"inbound_priority", " +5 "}}, accepts("5")},
        {"ten is the highest", en, {{"inbound_priority", "10"}}, accepts("10")},
        {"eleven", en, {{"inbound_priority", "11"}}, refuses(refusal)},
        {"below zero", en, {{"inbound_priority", "-1"}}, refuses(refusal)},
        {"a fraction", en, {{"inbound_priority", "2.5"}}, refuses(refusal)},
        {"beyond 32 bits", en, {{"inbound_priority", "4294967301"}}, refuses(refusal)},
        {"a number not sent as text reads as empty", en, {{"inbound_priority", 5}}, accepts("0")},
        {"German", de, {{"inbound_priority", "x"}}, refuses(refusal)},
    };
    for (const auto& c : cases) {
        expect_checked(read_priority(c.language, arguments_of(c.arguments)), c.language, c.want, c.name);
    }
}

// Both fields come back as one text, strip and prepend with a bar between them: "9" and "0049"
// give "9|0049". A missing strip becomes 0 and a missing prepend stays empty, hence "0|" when
// nothing is given. Both are trimmed first, and the plus in " +1 " is dropped from the strip but
// kept in the prepend " +49 ", where it is part of what is dialled.
TEST(StripPrepend, StripThenPrepend) {
    const char* const strip = "The digits to remove are a number from 0 to 9. Empty removes nothing.";
    // One plus is allowed and just at the very front, so "+49" passes, while "49+" and "++49" are
    // refused.
    const char* const prepend =
        "The digits to put in front are digits, a plus at the front allowed, for example 0049 or +49. Empty puts "
        "nothing in front.";
    struct Case {
        const char* name;
        Language language;
        json arguments;
        Want want;
    } cases[] = {
        {"nothing given", en, json::object(), accepts("0|")},
        {"nine and digits", en, {{"route_strip", "9"}, {"route_prepend", "0049"}}, accepts("9|0049")},
        {"a plus in front, trimmed", en, {{"route_strip", " +1 "}, {"route_prepend", " +49 "}}, accepts("1|+49")},
        {"ten", en, {{"route_strip", "10"}}, refuses(strip)},
        {"below zero", en, {{"route_strip", "-1"}}, refuses(strip)},
        {"the strip is checked first", en, {{"route_strip", "x"}, {"route_prepend", "+"}}, refuses(strip)},
        {"a plus alone", en, {{"route_prepend", "+"}}, accepts("0|+")},
        {"a plus at the end", en, {{"route_prepend", "49+"}}, refuses(prepend)},
        {"a blank inside", en, {{"route_prepend", "0 049"}}, refuses(prepend)},
        {"two plus signs", en, {{"route_prepend", "++49"}}, refuses(prepend)},
        {"two plus signs alone", en, {{"route_prepend", "++"}}, refuses(prepend)},
        {"German", de, {{"route_strip", "12"}}, refuses(strip)},
    };
    for (const auto& c : cases) {
        expect_checked(read_strip_prepend(c.language, arguments_of(c.arguments)), c.language, c.want, c.name);
    }
}

// A catch-all is an underscore, at most one position that takes all ten digits, and a closing . or
// !. Whether a block counts depends on the digits it covers and not on its spelling: [0-45-9]
// joins 0 to 4 with 5 to 9 and so equals X.
TEST(CatchAll, ThePatternsThatMatchEverythingHoweverWritten) {
    // As Asterisk reads them: X is [0-9], a block lists its digits in any order, a dash outside
    // brackets is nothing.
    for (const char* pattern : {"_.", "_!", "_X.", "_X!", "_[0-9].", "_[0-9]!", "_[9876543210].", "_[0-45-9].",
                                "_X-.", "_-[0-9]!"}) {
        EXPECT_TRUE(is_catch_all_pattern(pattern)) << pattern;
    }
    // Near misses that must stay ordinary patterns. [0-8] leaves out 9 and [1-9] leaves out 0,
    // "_XX." asks for one digit more, and "X." lacks the underscore that makes it a pattern. The
    // text is not trimmed, so a blank at the end counts. An unclosed, empty or backward block
    // gives false instead of an error.
    for (const char* pattern : {"_XX.", "_x.", "_X. ", "X.", "_N.", "_Z.", "_[1-9].", "_[0-8].", "_+X.", ".", "",
                                "_[0-9", "_[].", "_[9-0]."}) {
        EXPECT_FALSE(is_catch_all_pattern(pattern)) << pattern;
    }
}

// The row with one character of two bytes guards the way of counting: a byte count would find 2
// and let the number through, though it is a single character. A leading zero counts like another
// digit, so "07" is long enough.
TEST(TwoDigits, CountsCharactersNotBytes) {
    const char* const refusal =
        "{number} is one digit. What is dialled in the building is routed by the pattern _X., which needs two, so no "
        "phone here could ring it. Give it two digits or more.";
    struct Case {
        const char* name;
        Language language;
        const char* number;
        Want want;
    } cases[] = {
        {"one digit", en, "7", refuses(refusal, {{"number", "7"}})},
        {"two digits with a leading zero", en, "07", accepts()},
        {"one character of two bytes", en, "\xd9\xa3", refuses(refusal, {{"number", "\xd9\xa3"}})},
        {"German", de, "5", refuses(refusal, {{"number", "5"}})},
    };
    for (const auto& c : cases) expect_checked(check_two_digits(c.language, c.number), c.language, c.want, c.name);
}

// The text is split at its colon, blanks around both parts go, and each part is padded to two
// digits: "8:5" becomes "08:05". Hours run from 0 to 23 and minutes from 0 to 59, so 24:00 and
// 12:60 yield nothing. A missing part, a second colon or a blank between digits yields nothing
// either.
TEST(TimeOfDay, HoursAndMinutesWrittenWithTwoDigits) {
    struct Case {
        const char* text;
        std::optional<std::string> want;
    } cases[] = {
        {"8:5", "08:05"},  {" 8 : 05 ", "08:05"}, {"08:00", "08:00"}, {"+8:+5", "08:05"}, {"23:59", "23:59"},
        {"0:0", "00:00"},  {"24:00", {}},        {"12:60", {}},      {"12", {}},        {"12:", {}},
        {":30", {}},       {"-1:00", {}},        {"1:2:3", {}},      {"a:b", {}},       {"", {}},
        {"1 2:00", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_time_of_day(c.text), c.want) << c.text;
}

// The result has the four fields of an Asterisk time condition: times, weekdays, days of the month
// and months, with the last two left open as stars. Times are looked at before days, so "25:00"
// with "Mon-Fri" gets the refusal about times. The days are trimmed but compared with their
// capitals, which is why "Mon-Fri" fails.
TEST(Hours, BothTimesThenTheDaysThenTheOrder) {
    const char* const times = "Give both times as hours and minutes, for example 08:00 and 17:00.";
    const char* const days = "Pick which days the office is open: mon-fri, mon-sat or mon-sun.";
    // The order is judged on the normalised times, and these are also what the message shows:
    // "8:00" until "08:00" is refused as 08:00 until 08:00. Equal times count as out of order,
    // because such an office would have no open minute.
    const char* const order =
        "{from} is not before {until}. An office that closes before it opens is never open, and every call would "
        "fall outside the hours.";
    // Fills in the three fields together. The row with a missing time builds its JSON by hand,
    // since a field that is absent is another case than one that is empty.
    auto hours = [](const char* from, const char* to, const char* on) {
        return json{{"hours_from", from}, {"hours_to", to}, {"hours_days", on}};
    };
    struct Case {
        const char* name;
        Language language;
        json arguments;
        Want want;
    } cases[] = {
        {"office hours", en, hours("08:00", "17:00", "mon-fri"), accepts("08:00-17:00,mon-fri,*,*")},
        {"times are normalised", en, hours(" 8:0", "17:30 ", " mon-sun "), accepts("08:00-17:30,mon-sun,*,*")},
        {"closing before opening", en, hours("17:00", "08:00", "mon-fri"),
         refuses(order, {{"from", "17:00"}, {"until", "08:00"}})},
        {"closing when opening", en, hours("8:00", "08:00", "mon-sat"),
         refuses(order, {{"from", "08:00"}, {"until", "08:00"}})},
        {"days with capitals", en, hours("08:00", "17:00", "Mon-Fri"), refuses(days)},
        {"days of another form", en, hours("08:00", "17:00", "tue-fri"), refuses(days)},
        {"a wrong time comes before wrong days", en, hours("25:00", "17:00", "Mon-Fri"), refuses(times)},
        {"a missing time", en, json{{"hours_from", "08:00"}, {"hours_days", "mon-fri"}}, refuses(times)},
        {"German", de, hours("9:00", "8:00", "mon-fri"), refuses(order, {{"from", "09:00"}, {"until", "08:00"}})},
    };
    for (const auto& c : cases) {
        expect_checked(read_hours(c.language, arguments_of(c.arguments)), c.language, c.want, c.name);
    }
}

// The month is settled first, so day 45 with "Dec" is refused for its month. Then the day must be
// a number of at least 1, and last it is held against the month's length. The accepted text leaves
// times and weekdays open and writes the day without sign or leading zero: "07" and "jul" give
// "*,*,7,jul".
TEST(HolidaySpec, MonthThenDayThenTheMonthsLength) {
    const char* const month = "Pick the month: jan, feb, mar, apr, may, jun, jul, aug, sep, oct, nov or dec.";
    const char* const day = "The day of the month is a number from 1 to 31.";
    // February counts 29 days, as the spec carries no year. The length also catches large numbers:
    // 4294967295 still fits an unsigned 32-bit value and is refused as too late for January, while
    // 4294967296 no longer fits and gets the refusal about the day itself.
    const char* const length =
        "There is no {day} {name}. {name} is {last} days long, so that day off would never come round, and nothing "
        "would say why the office was open.";
    struct Case {
        const char* name;
        Language language;
        const char* day;
        const char* month;
        Want want;
    } cases[] = {
        {"Christmas", en, "25", "dec", accepts("*,*,25,dec")},
        {"a leading zero is dropped", en, "07", "jul", accepts("*,*,7,jul")},
        {"a plus is dropped", en, "+1", "jan", accepts("*,*,1,jan")},
        {"the leap day", en, "29", "feb", accepts("*,*,29,feb")},
        {"past February's end", en, "30", "feb",
         refuses(length, {{"day", "30"}, {"name", "February"}, {"last", "29"}})},
        {"past April's end", en, "31", "apr", refuses(length, {{"day", "31"}, {"name", "April"}, {"last", "30"}})},
        {"the largest 32-bit day", en, "4294967295", "jan",
         refuses(length, {{"day", "4294967295"}, {"name", "January"}, {"last", "31"}})},
        {"day zero", en, "0", "jan", refuses(day)},
        {"no day", en, "", "jan", refuses(day)},
        {"a day below zero", en, "-1", "jan", refuses(day)},
        {"a day beyond 32 bits", en, "4294967296", "jan", refuses(day)},
        {"a month with a capital comes first", en, "45", "Dec", refuses(month)},
        {"a month written out", en, "1", "december", refuses(month)},
        {"German, with the month's name translated", de, "31", "jun",
         refuses(length, {{"day", "31"}, {"name", std::string(translate(de, "June"))}, {"last", "30"}})},
    };
    for (const auto& c : cases) expect_checked(holiday_spec(c.language, c.day, c.month), c.language, c.want, c.name);
    // Pins the translation itself. The German row above takes its expected name from the same
    // translate call, so it would still pass if the word came back in English.
    EXPECT_EQ(translate(de, "June"), "Juni");
}

// The prefix quolix/ marks an own recording, whose name without the prefix must be found in the
// own directory. Other names are judged by their form and not looked up, so "dictate/both_help"
// passes although no such file exists here.
TEST(SoundReference, OwnRecordingsAreLookedUpAndOthersOnlyByTheirForm) {
    TempDir sounds;
    // The reference is written without the ending, so this file is found as quolix/hello. Its four
    // letters are no playable sound, which shows that the check looks for the name and not at the
    // content.
    sounds.write("hello.wav", "RIFF");
    // This folder is not created. A directory that cannot be listed must lead to the ordinary
    // refusal that there is no such recording, not to an exception.
    const auto missing_dir = sounds.path() / "not-there";
    const char* const form = "A sound file's name: letters, digits, dashes and slashes.";
    const char* const none = "There is no recording called {name}.";
    // Names made of permitted characters can still be refused for how their parts are joined. The
    // bare prefix "quolix/" is an exception: it also ends in a slash, but is treated as an own
    // recording with an empty name and gets the refusal above.
    const char* const inside =
        "A sound file's name is a name inside the sounds folder: no slash at its start or end, no two slashes "
        "together, and no part that begins with a dash.";
    // Asterisk's sounds folder holds no sound: the names of its core sounds stand in.
    const auto places = [&sounds](const std::filesystem::path& own) {
        return SoundPlaces{.own = own, .asterisk_sounds = (sounds.path() / "asterisk").string()};
    };
    struct Case {
        const char* name;
        Language language;
        const char* text;
        std::filesystem::path directory;
        Want want;
    } cases[] = {
        {"an own recording", en, "quolix/hello", sounds.path(), accepts("quolix/hello")},
        {"trimmed", en, " quolix/hello\t", sounds.path(), accepts("quolix/hello")},
        {"one of Asterisk's own", en, "dictate/both_help", sounds.path(), accepts("dictate/both_help")},
        {"an own recording that is not there", en, "quolix/missing", sounds.path(),
         refuses(none, {{"name", "missing"}})},
        {"the prefix alone", en, "quolix/", sounds.path(), refuses(none, {{"name", ""}})},
        {"an unreadable directory lists nothing", en, "quolix/hello", missing_dir, refuses(none, {{"name", "hello"}})},
        {"empty", en, "", sounds.path(), refuses(form)},
        {"a blank inside", en, "hello world", sounds.path(), refuses(form)},
        {"a file ending", en, "quolix/hello.wav", sounds.path(), refuses(form)},
        {"a letter beyond ASCII", en, "gr\xc3\xbc\xc3\x9f", sounds.path(), refuses(form)},
        {"German", de, "quolix/missing", sounds.path(), refuses(none, {{"name", "missing"}})},
        {"an absolute path", en, "/var/spool/asterisk/voicemail/quolix/201/INBOX/msg0000", sounds.path(),
         refuses(inside)},
        {"the password file", en, "/etc/passwd", sounds.path(), refuses(inside)},
        {"an empty part", en, "custom//greeting", sounds.path(), refuses(inside)},
        {"a slash at the end", en, "vm-goodbye/", sounds.path(), refuses(inside)},
        {"a leading dash", en, "-x", sounds.path(), refuses(inside)},
        {"a part with a leading dash", en, "custom/-x", sounds.path(), refuses(inside)},
        {"a dash inside a part", en, "digits/day-1", sounds.path(), accepts("digits/day-1")},
    };
    // The checks are coroutines, so they need run_task to drive them. The lambda holds the table
    // and the folder by reference, so the task has to finish before this test body ends and
    // TempDir goes away.
    run_task([&]() -> Task<> {
        for (const auto& c : cases) {
            auto got = co_await check_sound_reference(c.language, c.text, places(c.directory));
            expect_checked(got, c.language, c.want, c.name);
        }
        // Blank text is accepted as empty here, while check_sound_reference refuses empty text for
        // its form. Once something is given, the optional reader applies the same trimming and the
        // same rules.
        auto empty = co_await read_optional_sound(en, "  ", places(sounds.path()));
        expect_checked(empty, en, accepts(""), "an optional sound may be empty");
        auto own = co_await read_optional_sound(en, " quolix/hello ", places(sounds.path()));
        expect_checked(own, en, accepts("quolix/hello"), "an optional sound is checked when given");
        auto bad = co_await read_optional_sound(de, "a.b", places(sounds.path()));
        expect_checked(bad, de, refuses(form), "an optional sound of the wrong form");
    });
}

// A number is lost when a live route carries it now and none of the routes left after the change
// does. Taking trunk t1 away from "_11X" on t1 and "_112" on t2 loses 110 alone, because t2 still
// carries 112. A number that had no route before the change is not reported.
TEST(EmergencyNumbers, OnlyWhatTheChangeTakesAwayIsLost) {
    auto route = [](const char* pattern, const char* trunk) {
        return asterisk::DialRoute{.pattern = pattern, .trunk_name = trunk};
    };
    // The filter keeps its own copy of the pattern, so it can be stored in a RouteFilter and
    // called later without relying on the caller's pointer. It compares the written pattern, not
    // the numbers it matches.
    auto pattern_is = [](const char* pattern) {
        return [pattern = std::string(pattern)](const asterisk::DialRoute& r) { return r.pattern == pattern; };
    };
    auto trunk_is = [](const char* trunk) {
        return [trunk = std::string(trunk)](const asterisk::DialRoute& r) { return r.trunk_name == trunk; };
    };
    using Numbers = std::vector<std::string>;
    struct Case {
        const char* name;
        // No value means the live routes could not be read, and then both numbers are reported as
        // lost. That differs from empty tables, which were read and carry nothing, so nothing can
        // be lost.
        std::optional<asterisk::RoutingTables> live;
        RouteFilter taken_away;
        Numbers want;
    } cases[] = {
        {"the only route of both", asterisk::RoutingTables{.routes = {route("_11[02]", "main")}},
         pattern_is("_11[02]"), {"110", "112"}},
        {"one of two routes", asterisk::RoutingTables{.routes = {route("_110", "a"), route("_112", "b")}},
         pattern_is("_112"), {"112"}},
        {"another route keeps 110", asterisk::RoutingTables{.routes = {route("_110", "a"), route("_11[02]", "b")}},
         pattern_is("_11[02]"), {"112"}},
        {"a trunk that carries 110 alone",
         asterisk::RoutingTables{.routes = {route("_11X", "t1"), route("_112", "t2")}}, trunk_is("t1"), {"110"}},
        {"nothing carried them before", asterisk::RoutingTables{.routes = {route("_0X.", "main")}}, pattern_is("_0X."),
         {}},
        {"no live routes at all", asterisk::RoutingTables{}, pattern_is("_0X."), {}},
        {"112 was uncarried already", asterisk::RoutingTables{.routes = {route("_110", "a"), route("_0X.", "a")}},
         trunk_is("a"), {"110"}},
        {"a change that takes nothing", asterisk::RoutingTables{.routes = {route("_11[02]", "main")}},
         pattern_is("_0X."), {}},
        {"routes that cannot be read", std::nullopt, pattern_is("_0X."), {"110", "112"}},
    };
    // The vectors are compared in order, so 110 has to come before 112 in the result.
    for (const auto& c : cases) EXPECT_EQ(emergency_numbers_lost(c.live, c.taken_away), c.want) << c.name;

    EXPECT_EQ(join_with_or(en, {"110", "112"}), "110 or 112");
    EXPECT_EQ(join_with_or(de, {"110", "112"}), "110 oder 112");
    EXPECT_EQ(join_with_or(en, {"112"}), "112");
}

}  // namespace
}  // namespace quolix
