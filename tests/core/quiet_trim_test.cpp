// When the free memory goes back: at the first look that finds no work begun since the one
// before, once work was begun since the memory last went back; never while work keeps coming, and
// not again while nothing happens.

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
