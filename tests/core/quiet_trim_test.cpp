// When the free memory goes back: at the first look that finds no work begun since the one
// before, or at most an eighth of the busiest look's since the memory last went back (a burst is
// over, beside a poller's few requests), and at the looks for a while after that one, for what
// the burst's connections free as they end; never while work keeps coming at its pace, and not
// again while nothing happens.

#include "core/quiet_trim.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(QuietTrim, GivesBackAtTheFirstQuietLookAfterWork) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> noted;  // the count of work at each look
        std::vector<bool> due;             // whether the memory goes back at that look
    };
    const Case cases[] = {
        {"nothing ever happens", {0, 0, 0}, {false, false, false}},
        {"one burst, then quiet", {5, 5, 5}, {false, true, false}},
        {"work at every look", {1, 2, 3, 4}, {false, false, false, false}},
        {"two bursts with a quiet look between", {2, 2, 7, 7, 7}, {false, true, false, true, false}},
        {"work goes on after a give-back", {3, 3, 4, 4}, {false, true, false, true}},
        {"a burst, then a poller asking on", {1000, 2000, 2002, 2004, 2006}, {false, false, true, true, true}},
        {"a burst whose connections end after the look that found it over, beside a poller",
         {1000, 1002, 1015, 1018, 1021}, {false, true, true, true, true}},
        {"a poller still asking once the burst's connections have ended",
         {1000, 1002, 1004, 1006, 1008, 1010, 1012, 1014, 1016, 1018, 1020, 1022, 1024, 1026},
         {false, true, true, true, true, true, true, true, true, true, true, true, false, false}},
        {"a poller alone", {2, 4, 6, 8, 10}, {false, false, false, false, false}},
        {"a poller whose requests fall unevenly between the looks", {1, 3, 4, 6, 7, 9}, {false, false, false, false, false, false}},
        {"a burst going on more slowly", {1000, 1900, 2700, 3400}, {false, false, false, false}},
        {"a burst that ebbs away", {1000, 1100, 1110, 1110}, {false, true, true, false}},
        {"a second burst after the poller", {1000, 1002, 2002, 2004}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        QuietTrim trim;
        std::vector<bool> due;
        for (std::uint64_t noted : c.noted) due.push_back(trim.due(noted));
        EXPECT_EQ(due, c.due) << c.name;
    }
}

}  // namespace
}  // namespace quolix
