#include "actions/numbered.hpp"

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

TEST(Seconds, AreSignedWholeNumbersFromTheLeastUp) {
    struct Case {
        const char* text;
        std::int32_t least;
        std::optional<std::int32_t> want;
    } cases[] = {
        {"25", 1, 25},
        {"+25", 1, 25},
        {"007", 1, 7},
        {"0", 0, 0},
        {"0", 1, std::nullopt},
        {"-5", 1, std::nullopt},
        {"-0", 0, 0},
        {"9", 10, std::nullopt},
        {"10", 10, 10},
        {"1.5", 1, std::nullopt},
        {"ten", 1, std::nullopt},
        {" 5", 1, std::nullopt},
        {"", 0, std::nullopt},
        {"2147483648", 1, std::nullopt},
        {"2147483647", 1, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(read_seconds(c.text, c.least), c.want) << c.text << " from " << c.least;
}

class Switching : public testing::NumberedThings {};

TEST_F(Switching, FlipsOffAndOnAndTakesTheNumberAsSent) {
    struct Kind {
        const char* action;
        const char* number;
        const char* table;
        const char* off;
        const char* on;
        const char* no_such;
        const char* could_not;
    } kinds[] = {
        {"group.toggle", "20", "ring_groups", "Group {number} is switched off.", "Group {number} rings again.",
         "There is no group {number}.", "Could not change group {number}: {error}"},
        {"queue.toggle", "30", "call_queues", "Queue {number} is switched off.", "Queue {number} takes callers again.",
         "There is no queue {number}.", "Could not change queue {number}: {error}"},
        {"menu.toggle", "40", "menus", "Menu {number} is switched off.", "Menu {number} answers again.",
         "There is no menu {number}.", "Could not change menu {number}: {error}"},
    };
    for (const auto& k : kinds) {
        const std::string number = k.number;
        auto active = [&] {
            return stored(std::string("SELECT is_active FROM ") + k.table + " WHERE number = '" + number + "'");
        };

        auto off = press(k.action, {{"number", number}});
        EXPECT_FALSE(off.refused) << k.action;
        EXPECT_EQ(off.sentence, sentence(en, k.off, {{"number", number}})) << k.action;
        EXPECT_EQ(active(), "f") << k.action;

        auto on = press(k.action, {{"number", number}}, de);
        EXPECT_EQ(on.sentence, sentence(de, k.on, {{"number", number}})) << k.action;
        EXPECT_NE(translate(de, k.on), k.on) << k.action;
        EXPECT_EQ(active(), "t") << k.action;

        auto blank = press(k.action, {{"number", " " + number}});
        EXPECT_TRUE(blank.refused) << k.action;
        EXPECT_EQ(blank.sentence, sentence(en, k.no_such, {{"number", " " + number}})) << "the blank is kept";
        auto missing = press(k.action, {{"number", nullptr}});
        EXPECT_EQ(missing.sentence, sentence(en, k.no_such, {{"number", ""}})) << "a number left out as null";
        auto typed = press(k.action, {{"number", 20}});
        EXPECT_EQ(typed.sentence, "number is a text, written in quotes, also when it holds a number, a switch or a "
                                  "list. Nothing was changed.")
            << "a number that is no text";
        EXPECT_EQ(active(), "t") << k.action;

        refuse_writes_to(k.table);
        auto failed = press(k.action, {{"number", number}});
        expect_refused_by_database(failed, sentence(en, k.could_not, {{"number", number}, {"error", ""}}), k.action);
        EXPECT_EQ(active(), "t") << k.action;
    }
}

}  // namespace
}  // namespace quolix
