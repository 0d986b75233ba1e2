// The words of stored hours and days off, as every screen that shows them reads them.

#include "screens/routing_words.hpp"
#include "support/languages.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

using quolix::testing::en;
using quolix::testing::de;

// The text before the first comma is the span and the next part the weekdays; the parts after that
// never show. The first dash of the span becomes "to" only when the weekdays are ones that have
// words. With "tue-thu" the dash stays and the result is "08:00-17:00, tue-thu", the same in both
// languages.
TEST(RoutingWords, DescribeHours) {
    struct Case {
        const char* name;
        const char* hours;
        const char* english;
        const char* german;
    } cases[] = {
        {"weekdays", "08:00-17:00,mon-fri,*,*", "08:00 to 17:00, Monday to Friday", "08:00 bis 17:00, Montag bis Freitag"},
        {"saturdays too", "08:00-12:00,mon-sat,*,*", "08:00 to 12:00, Monday to Saturday",
         "08:00 bis 12:00, Montag bis Samstag"},
        {"a star is every day", "08:00-17:00,*,*,*", "08:00 to 17:00, every day", "08:00 bis 17:00, jeden Tag"},
        {"mon-sun is every day", "08:00-17:00,mon-sun", "08:00 to 17:00, every day", "08:00 bis 17:00, jeden Tag"},
        {"no comma comes back whole", "08:00-17:00", "08:00-17:00", "08:00-17:00"},
        {"other weekdays stay as stored, without the to", "08:00-17:00,tue-thu,*,*", "08:00-17:00, tue-thu",
         "08:00-17:00, tue-thu"},
        {"empty weekdays stay as stored", "08:00-17:00,,*,*", "08:00-17:00, ", "08:00-17:00, "},
        {"a span without a dash is used whole", "8,mon-fri", "8, Monday to Friday", "8, Montag bis Freitag"},
        {"only the first dash splits the span", "08:00-12:00-13:00,mon-fri", "08:00 to 12:00-13:00, Monday to Friday",
         "08:00 bis 12:00-13:00, Montag bis Freitag"},
        {"empty", "", "", ""},
    };
    // Each case is read in both languages from one stored text, so a fallback that translated only
    // half of it would show in one of the two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_hours(c.hours, en), c.english);
        EXPECT_EQ(describe_hours(c.hours, de), c.german);
    }
}

// A closed target wins over a closed announcement. The first record has both "closed" and "30" and
// says only "30 rings"; the announcement is named when no target is set.
TEST(RoutingWords, DescribeOutsideHoursPrefersTheNumberThatRings) {
    EXPECT_EQ(describe_outside_hours({.closed_announcement = "closed", .closed_target = "30"}, en), "30 rings");
    EXPECT_EQ(describe_outside_hours({.closed_announcement = "closed"}, en), "they hear closed");
    EXPECT_EQ(describe_outside_hours({.closed_announcement = "vm-goodbye"}, de), "sie hören vm-goodbye");
}

// Exactly four parts ending in a known lower case month are put into words, and the day part is
// carried over as it stands, so "24-26" stays a span. A text with three or five parts, "december"
// or "DEC" comes back unchanged in both languages.
TEST(RoutingWords, DescribeDayOff) {
    struct Case {
        const char* name;
        const char* spec;
        const char* english;
        const char* german;
    } cases[] = {
        {"a day of December", "*,*,25,dec", "25 December", "25 Dezember"},
        {"a span of days", "*,*,24-26,dec", "24-26 December", "24-26 Dezember"},
        {"January", "*,*,1,jan", "1 January", "1 Januar"},
        {"three parts", "*,25,dec", "*,25,dec", "*,25,dec"},
        {"five parts", "*,*,25,dec,x", "*,*,25,dec,x", "*,*,25,dec,x"},
        {"an unknown month", "*,*,25,december", "*,*,25,december", "*,*,25,december"},
        {"a month in capitals", "*,*,25,DEC", "*,*,25,DEC", "*,*,25,DEC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_day_off(c.spec, en), c.english);
        EXPECT_EQ(describe_day_off(c.spec, de), c.german);
    }
}

// The values are the short names found in stored days, the labels their English names. Position
// matters: index 4 has to be "may", which catches a swap in the middle that the two ends would
// miss.
TEST(RoutingWords, TheMonthsInTheirOrder) {
    const Options options = month_options();
    // Has to hold before front(), back() and index 4 are read, as an empty list would make them
    // undefined.
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.front().value, "jan");
    EXPECT_EQ(options.front().label, "January");
    EXPECT_EQ(options[4].value, "may");
    EXPECT_EQ(options.back().value, "dec");
    for (const Option& month : options) {
        // The English label is itself the key looked up in the catalogue, so a label reworded here
        // without a matching entry fails and names the month.
        EXPECT_TRUE(force_catalogue().contains(month.label)) << "every month has its German name: " << month.label;
    }
}

}  // namespace
}  // namespace quolix
