// The notes of a plan as a person reads them: notes said alike of several things become one that
// names them all, where the first stood, and what changes a call comes before what changes none,
// with what the export held that was not read last.

#include "moving/plan_notes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix::moving {
namespace {

using NoteTexts = std::vector<std::string>;

std::string no_password_note(const std::string& number) {
    return "extension " + number + ": the dump carries no password for it, so a new one is generated and the phone "
                                   "needs it";
}

std::string ring_time_note(const std::string& number, const std::string& seconds) {
    return "extension " + number + " rang " + seconds +
           " seconds before its calls went on; here an extension rings 30 seconds";
}

NoteTexts arranged_notes(NoteTexts notes) {
    Plan plan;
    plan.skipped = std::move(notes);
    arrange_notes(plan);
    return plan.skipped;
}

TEST(PlanNotes, LikeNotesAreSaidOnceAndWhatChangesACallComesFirst) {
    const std::string routed = "number 0301 rings 201 was not carried over: 201 is an extension in this office";
    const std::string unread = "the dump holds recordings that nothing carried over leads to, so they stay behind: Alt";
    struct Case {
        const char* name;
        NoteTexts notes;
        NoteTexts want;
    } cases[] = {
        {"a lone note stays as it is", {ring_time_note("201", "20")}, {ring_time_note("201", "20")}},
        {"notes alike name their things where the first stood",
         {ring_time_note("201", "20"), routed, ring_time_note("202", "20"), ring_time_note("203", "20")},
         {"extensions 201, 202, 203 rang 20 seconds before their calls went on; here an extension rings 30 seconds",
          routed}},
        {"words that differ keep the notes apart",
         {ring_time_note("201", "20"), ring_time_note("202", "25"), ring_time_note("203", "20")},
         {"extensions 201, 203 rang 20 seconds before their calls went on; here an extension rings 30 seconds",
          ring_time_note("202", "25")}},
        {"what changes no call comes after the calls, what was not read last",
         {unread, no_password_note("201"), routed, no_password_note("202"), ring_time_note("201", "15")},
         {routed, ring_time_note("201", "15"),
          "extensions 201, 202: the dump carries no password for them, so new ones are generated and the phones "
          "need them",
          unread}},
        {"a note that only begins like a shape is its own",
         {ring_time_note("201", "20") + " and more", ring_time_note("202", "20")},
         {ring_time_note("201", "20") + " and more", ring_time_note("202", "20")}},
        {"a thing must be named", {"extension : the dump carries no password for it, so a new one is generated and "
                                   "the phone needs it"},
         {"extension : the dump carries no password for it, so a new one is generated and the phone needs it"}},
        {"a thing may be more than a name",
         {"number 030 555000 comes over as 030555000: Asterisk matches a number by its digits, so the blanks and "
          "brackets it was written with go",
          "number 030 555001 comes over as 030555001: Asterisk matches a number by its digits, so the blanks and "
          "brackets it was written with go"},
         {"numbers come over as the digits Asterisk matches a number by, the blanks and brackets they were written "
          "with gone: 030 555000 comes over as 030555000, 030 555001 comes over as 030555001"}},
        {"days are a thing too",
         {"Tuesday had no hours; here the days are a span, so it keeps 08:00 to 17:00 like the rest",
          "Friday had no hours; here the days are a span, so it keeps 08:00 to 17:00 like the rest"},
         {"Tuesday, Friday had no hours; here the days are a span, so they keep 08:00 to 17:00 like the rest"}},
        {"a schedule's dates are the thing, its name and hours the same words",
         {"schedule Office was also open all day on 24 dec; here a schedule keeps hours by weekday, not by date, so on "
          "those days callers reach what the schedule does at that hour on any other day",
          "schedule Lager was also open all day on 31 dec; here a schedule keeps hours by weekday, not by date, so on "
          "those days callers reach what the schedule does at that hour on any other day",
          "schedule Office was also open all day on fri among 1-7 jul; here a schedule keeps hours by weekday, not by "
          "date, so on those days callers reach what the schedule does at that hour on any other day"},
         {"schedule Office was also open all day on 24 dec, fri among 1-7 jul; here a schedule keeps hours by weekday, "
          "not by date, so on those days callers reach what the schedule does at that hour on any other day",
          "schedule Lager was also open all day on 31 dec; here a schedule keeps hours by weekday, not by date, so on "
          "those days callers reach what the schedule does at that hour on any other day"}},
        {"a number's forms, the numbers the catch-all takes and a group's members left behind",
         {"number 030 84711050 on line 10000 follows the rule for +49 30 84711050, which names it in another form",
          "number 4930120 was not carried over, so the catch-all for any other number takes its calls now and they "
          "ring 201",
          "ring group 600 rang 107, which was not carried over",
          "number 03084711050 on line 10000 follows the rule for +49 30 84711050, which names it in another form",
          "number 4930121 was not carried over, so the catch-all for any other number takes its calls now and they "
          "ring 201",
          "number 4930122 was not carried over, so the catch-all for any other number takes its calls now and they "
          "ring 202",
          "ring group 600 rang 8000, which was not carried over", "ring group 601 rang 107, which was not carried over"},
         {"numbers 030 84711050, 03084711050 on line 10000 follow the rule for +49 30 84711050, which names them in "
          "other forms",
          "numbers 4930120, 4930121 were not carried over, so the catch-all for any other number takes their calls now "
          "and they ring 201",
          "ring group 600 rang 107, 8000, which were not carried over",
          "number 4930122 was not carried over, so the catch-all for any other number takes its calls now and they "
          "ring 202",
          "ring group 601 rang 107, which was not carried over"}},
    };
    for (const Case& c : cases) EXPECT_EQ(arranged_notes(c.notes), c.want) << c.name;
}

// A note said of more things than a note names names the first of them and counts the rest.
TEST(PlanNotes, ANoteOfManyThingsCountsThoseItDoesNotName) {
    NoteTexts notes;
    std::string named;
    for (std::size_t number = 100; number < 100 + most_things_in_a_note + 3; ++number) {
        notes.push_back(no_password_note(std::to_string(number)));
        if (number < 100 + most_things_in_a_note) named += (named.empty() ? "" : ", ") + std::to_string(number);
    }
    EXPECT_EQ(arranged_notes(notes), NoteTexts{"extensions " + named +
                                     ", and 3 more: the dump carries no password for them, so new ones are generated "
                                     "and the phones need them"});
}

}  // namespace
}  // namespace quolix::moving
