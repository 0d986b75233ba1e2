/*
 * Checks how a day is matched against specs such as "09:00-16:59,mon-fri,*,*", whose fields are
 * times, weekday, day of the month and month. The times play no part, and each of the other fields
 * has to cover the day. One covering spec out of several is enough, and a field left out covers
 * every day. The later tests look up day and month names and cut a joined list into specs, and the
 * last check feeds such a cut list back into match_day_spec.
 */
#include "watch/day_off.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// One day as the caller would hand it over. The weekday is plain text so that a case can pass one
// that is not a known short name, such as "monday" or "?".
struct Today {
    const char* weekday;
    std::int64_t day;
    const char* month;
};

// Ranges may run past the end: 25-3 covers 25 to 31 and then 1 to 3, so the 3rd matches and the
// 4th does not; fri-mon covers Friday to Monday. Whatever cannot be read (1x, monday, mon-someday)
// covers no day, so a typing mistake leaves the day an ordinary one. An unknown weekday today
// fails only a field that asks for a weekday.
TEST(DayOff, MatchDaySpec) {
    struct Case {
        const char* name;
        std::vector<std::string> specs;
        Today today;
        bool want;
    } cases[] = {
        {"Christmas Day", {"*,*,25,dec"}, {"fri", 25, "dec"}, true},
        {"Christmas is not the 24th", {"*,*,25,dec"}, {"thu", 24, "dec"}, false},
        {"Christmas is not in November", {"*,*,25,dec"}, {"tue", 25, "nov"}, false},
        {"New Year", {"*,*,1,jan"}, {"thu", 1, "jan"}, true},
        {"office hours cover Monday whatever the time", {"09:00-16:59,mon-fri,*,*"}, {"mon", 3, "mar"}, true},
        {"office hours cover Friday", {"09:00-16:59,mon-fri,*,*"}, {"fri", 7, "mar"}, true},
        {"office hours leave Saturday", {"09:00-16:59,mon-fri,*,*"}, {"sat", 8, "mar"}, false},
        {"office hours leave Sunday", {"09:00-16:59,mon-fri,*,*"}, {"sun", 9, "mar"}, false},
        {"weekday range wraps: Saturday", {"*,fri-mon"}, {"sat", 1, "jan"}, true},
        {"weekday range wraps: Sunday", {"*,fri-mon"}, {"sun", 1, "jan"}, true},
        {"weekday range wraps: Monday", {"*,fri-mon"}, {"mon", 1, "jan"}, true},
        {"weekday range wraps: not Tuesday", {"*,fri-mon"}, {"tue", 1, "jan"}, false},
        {"day range wraps: the 25th", {"*,*,25-3"}, {"mon", 25, "jan"}, true},
        {"day range wraps: the 31st", {"*,*,25-3"}, {"mon", 31, "jan"}, true},
        {"day range wraps: the 1st", {"*,*,25-3"}, {"mon", 1, "jan"}, true},
        {"day range wraps: the 3rd", {"*,*,25-3"}, {"mon", 3, "jan"}, true},
        {"day range wraps: not the 4th", {"*,*,25-3"}, {"mon", 4, "jan"}, false},
        {"month range wraps past December", {"*,*,*,nov-feb"}, {"mon", 4, "jan"}, true},
        {"month range leaves March", {"*,*,*,nov-feb"}, {"mon", 4, "mar"}, false},
        {"items joined: Saturday", {"*,sat&sun"}, {"sat", 4, "mar"}, true},
        {"items joined: Sunday", {"*,sat & sun"}, {"sun", 4, "mar"}, true},
        {"items joined: not Friday", {"*,sat&sun"}, {"fri", 4, "mar"}, false},
        {"capitals and blanks in names", {"*, MON ,*, Mar "}, {"mon", 4, "mar"}, true},
        {"a full day name matches nothing", {"*,monday"}, {"mon", 4, "mar"}, false},
        {"a range with an unknown name matches nothing", {"*,mon-someday"}, {"tue", 4, "mar"}, false},
        {"two fields: the rest is every day", {"*,tue"}, {"tue", 17, "aug"}, true},
        {"blank weekday field is every day", {"*,   ,17"}, {"wed", 17, "aug"}, true},
        {"only the times field", {"08:00-12:00"}, {"wed", 17, "aug"}, true},
        {"fields after the fourth are ignored", {"*,*,17,aug,whatever"}, {"wed", 17, "aug"}, true},
        {"a day with a plus", {"*,*,+17"}, {"wed", 17, "aug"}, true},
        {"a day that does not read matches nothing", {"*,*,1x"}, {"wed", 1, "aug"}, false},
        {"a negative day reads as nothing", {"*,*,-1"}, {"wed", 1, "aug"}, false},
        {"today's weekday unknown", {"*,mon"}, {"monday", 4, "mar"}, false},
        {"today's weekday unknown, field every day", {"*,*,4"}, {"?", 4, "mar"}, true},
        {"second spec covers", {"*,*,25,dec", "*,*,4,mar"}, {"wed", 4, "mar"}, true},
        {"no specs", {}, {"wed", 4, "mar"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_day_spec(c.specs, c.today.weekday, c.today.day, c.today.month), c.want) << c.name;
    }
}

// Positions count from 0: Monday is 1 and December is 11. Case and surrounding blanks are ignored,
// but only the short name is known.
TEST(DayOff, DayNameIndex) {
    EXPECT_EQ(day_name_index(weekday_names, "mon"), 1u);
    EXPECT_EQ(day_name_index(weekday_names, "  MON "), 1u);
    EXPECT_EQ(day_name_index(weekday_names, "Monday"), std::nullopt);
    // A blank name is not a day here, although a blank field in a spec covers every day.
    EXPECT_EQ(day_name_index(weekday_names, ""), std::nullopt);
    EXPECT_EQ(day_name_index(month_names, "Dec"), 11u);
}

TEST(DayOff, SpecsOfAListAreCutAtTwoCommas) {
    // One comma separates the fields of a spec, two in a row separate specs, so this text gives
    // two specs of four fields.
    EXPECT_EQ(split_day_specs("*,*,25,dec,,*,*,1,jan"), (std::vector<std::string>{"*,*,25,dec", "*,*,1,jan"}));
    // Empty pieces at either end are dropped instead of becoming specs.
    EXPECT_EQ(split_day_specs(",,*,sat,,,,"), (std::vector<std::string>{"*,sat"}));
    EXPECT_TRUE(split_day_specs("").empty());
    // A spec that itself holds ",," is two specs: the second covers the 4th of any month.
    EXPECT_TRUE(match_day_spec(split_day_specs("*,sun,,*,*,4"), "wed", 4, "mar"));
}

}  // namespace
}  // namespace quolix
