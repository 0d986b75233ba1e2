#include <gtest/gtest.h>

#include "asterisk/closing_minute.hpp"

namespace quolix::asterisk {
namespace {

// Asterisk counts a range's last minute in, so the range it is given ends a minute before the
// closing minute written.
TEST(ClosingMinute, TheRangeEndsTheMinuteBeforeTheOfficeCloses) {
    struct Case {
        const char* hours;
        const char* handed_over;
    } cases[] = {
        {"08:00-18:00,mon-fri,*,*", "08:00-17:59,mon-fri,*,*"},
        {"09:00-16:59,mon-fri,*,*", "09:00-16:58,mon-fri,*,*"},
        {"06:30-22:30,mon-sun,*,*", "06:30-22:29,mon-sun,*,*"},
        {"08:00-08:01,mon-fri,*,*", "08:00-08:00,mon-fri,*,*"},
        {"07:45-13:00", "07:45-12:59"},
        // No later minute can be written: 23:59 stands for the end of the day.
        {"00:00-23:59,mon-sun,*,*", "00:00-23:59,mon-sun,*,*"},
        // What cannot be read, or does not end after it begins, is handed over as it is.
        {"18:00-08:00,mon-fri,*,*", "18:00-08:00,mon-fri,*,*"},
        {"08:00-08:00,mon-fri,*,*", "08:00-08:00,mon-fri,*,*"},
        {"*,mon-fri,*,*", "*,mon-fri,*,*"},
        {"8-18,mon-fri,*,*", "8-18,mon-fri,*,*"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hours_for_asterisk(c.hours), c.handed_over) << c.hours;
}

}  // namespace
}  // namespace quolix::asterisk
