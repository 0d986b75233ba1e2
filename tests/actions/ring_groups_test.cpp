#include "actions/ring_groups.hpp"

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::merged;
using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

constexpr const char* group_created = "Group {number} exists and rings nobody yet. Put an extension in it.";
constexpr const char* bad_seconds = "Rings for is a number of seconds, from 1 to 600.";
constexpr const char* group_not_digits = "A group is dialled, so its number is digits.";
constexpr const char* one_digit =
    "{number} is one digit. What is dialled in the building is routed by the pattern _X., which needs two, so no "
    "phone here could ring it. Give it two digits or more.";
constexpr const char* group_taken =
    "{number} is already {what}. Two things on one number is a phone system where one of them silently never rings.";

class RingGroups : public testing::NumberedThings {
protected:
    std::string group(const std::string& number, const std::string& column) {
        return stored("SELECT " + column + " FROM ring_groups WHERE number = '" + number + "'");
    }
};

TEST_F(RingGroups, AddChecksTheSecondsThenTheNumberAndStores) {
    t_.database.execute("INSERT INTO call_queues (number) VALUES ('31')");
    struct Case {
        const char* name;
        json arguments;
        Language language;
        bool refused;
        std::string want;
        const char* added;    // the number of a group that was added
        const char* seconds;  // and its seconds as stored
    } cases[] = {
        {"empty seconds ring for 30",
         {{"group_number", "25"}, {"group_label", " Desk "}},
         en,
         false,
         sentence(en, group_created, {{"number", "25"}}),
         "25",
         "30"},
        {"a plus sign",
         {{"group_number", "26"}, {"group_seconds", "+25"}},
         en,
         false,
         sentence(en, group_created, {{"number", "26"}}),
         "26",
         "25"},
        {"a number written with blanks around",
         {{"group_number", " 27 "}, {"group_seconds", " 15 "}},
         de,
         false,
         sentence(de, group_created, {{"number", "27"}}),
         "27",
         "15"},
        {"zero", {{"group_number", "28"}, {"group_seconds", "0"}}, en, true, bad_seconds, nullptr, nullptr},
        {"below zero", {{"group_number", "28"}, {"group_seconds", "-5"}}, en, true, bad_seconds, nullptr, nullptr},
        {"a fraction", {{"group_number", "28"}, {"group_seconds", "1.5"}}, en, true, bad_seconds, nullptr, nullptr},
        {"a word", {{"group_number", "28"}, {"group_seconds", "ten"}}, en, true, bad_seconds, nullptr, nullptr},
        {"ten minutes at most", {{"group_number", "29"}, {"group_seconds", "600"}}, en, false,
         sentence(en, group_created, {{"number", "29"}}), "29", "600"},
        {"past ten minutes", {{"group_number", "28"}, {"group_seconds", "601"}}, en, true, bad_seconds, nullptr, nullptr},
        {"the largest whole number", {{"group_number", "28"}, {"group_seconds", "2147483647"}}, en, true, bad_seconds,
         nullptr, nullptr},
        {"the seconds before the number",
         {{"group_number", "2a"}, {"group_seconds", "ten"}},
         en,
         true,
         bad_seconds,
         nullptr,
         nullptr},
        {"a letter in the number", {{"group_number", "2a"}}, en, true, group_not_digits, nullptr, nullptr},
        {"blanks only", {{"group_number", "   "}}, en, true, group_not_digits, nullptr, nullptr},
        {"no number", json::object(), en, true, group_not_digits, nullptr, nullptr},
        {"one digit", {{"group_number", "7"}}, en, true, sentence(en, one_digit, {{"number", "7"}}), nullptr, nullptr},
        {"an extension's number",
         {{"group_number", "21"}},
         en,
         true,
         sentence(en, group_taken, {{"number", "21"}, {"what", "an extension"}}),
         nullptr,
         nullptr},
        {"a queue's number, in German",
         {{"group_number", "31"}},
         de,
         true,
         sentence(de, group_taken, {{"number", "31"}, {"what", std::string(translate(de, "a queue"))}}),
         nullptr,
         nullptr},
        {"a group's own number",
         {{"group_number", "20"}},
         en,
         true,
         sentence(en, group_taken, {{"number", "20"}, {"what", "a ring group"}}),
         nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        auto outcome = press("group.add", c.arguments, c.language);
        EXPECT_EQ(outcome.refused, c.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        if (c.added) EXPECT_EQ(group(c.added, "seconds"), c.seconds) << c.name;
    }
    EXPECT_EQ(group("25", "label"), "Desk");
    EXPECT_EQ(group("25", "is_active"), "t");
    EXPECT_EQ(group("25", "record_calls"), "");
    EXPECT_EQ(stored("SELECT count(*) FROM ring_groups"), "5") << "20 and the four added";
    EXPECT_NE(translate(de, group_created), group_created);
}

TEST_F(RingGroups, AnInsertThatFailsIsAFailureThatStoredNothingNotATakenNumber) {
    refuse_writes_to("ring_groups");
    auto outcome = press("group.add", {{"group_number", "25"}});
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.unavailable);
    EXPECT_EQ(outcome.sentence, "The database failed, so nothing was stored. Try again in a moment.") << "neither taken nor the database's own text";
}

TEST_F(RingGroups, UpdateNamesTheSecondsEveryTimeAndStoresWhatItIsGiven) {
    const json valid = {{"key", "20"}, {"group_label", " Front desk "}, {"group_seconds", "007"}, {"recording", "all"}};
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        const char* recording;  // stored, after a change
    } cases[] = {
        {"every value", valid, false, "Group 20 rings for 7s now.", "all"},
        {"empty seconds are refused", merged(valid, {{"group_seconds", ""}}), true, bad_seconds, nullptr},
        {"zero seconds", merged(valid, {{"group_seconds", "0"}}), true, bad_seconds, nullptr},
        {"past ten minutes", merged(valid, {{"group_seconds", "601"}}), true, bad_seconds, nullptr},
        {"the largest whole number", merged(valid, {{"group_seconds", "2147483647"}}), true, bad_seconds, nullptr},
        {"the seconds come first", merged(valid, {{"group_seconds", "x"}, {"recording", "All"}}), true, bad_seconds, nullptr},
        {"All with a capital", merged(valid, {{"recording", "All"}}), true,
         "Pick whether calls through this group are recorded: all, none or empty.", nullptr},
        {"yes is no recording choice", merged(valid, {{"recording", "yes"}}), true,
         "Pick whether calls through this group are recorded: all, none or empty.", nullptr},
        {"none", merged(valid, {{"recording", " none "}}), false, "Group 20 rings for 7s now.", "none"},
        {"empty follows the installation", merged(valid, {{"recording", ""}, {"group_seconds", "+45"}}), false,
         "Group 20 rings for 45s now.", ""},
        {"a key that names no group", merged(valid, {{"key", "99"}}), true, "There is no group 99.", nullptr},
    };
    for (const auto& c : cases) {
        auto outcome = press("group.update", c.arguments);
        EXPECT_EQ(outcome.refused, c.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        if (c.recording) EXPECT_EQ(group("20", "record_calls"), c.recording) << c.name;
    }
    EXPECT_EQ(group("20", "seconds"), "45");
    EXPECT_EQ(group("20", "label"), "Front desk");

    auto cleared = press("group.update", merged(valid, {{"group_label", ""}}), de);
    EXPECT_EQ(cleared.sentence,
              sentence(de, "Group {key} rings for {seconds}s now.", {{"key", "20"}, {"seconds", "7"}}));
    EXPECT_EQ(group("20", "label"), "") << "an empty label replaces the old one";

    refuse_writes_to("ring_groups");
    expect_refused_by_database(press("group.update", valid), "Could not change group 20: ", "a failed update");
    EXPECT_EQ(group("20", "seconds"), "7");
}

}  // namespace
}  // namespace quolix
