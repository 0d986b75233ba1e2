#include "core/minutes_of_day.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(MinutesOfDay, ReadsHoursAndMinutesOfOneDayOnly) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"00:00", 0},         {"8:05", 485},        {"08:05", 485},       {"23:59", 1439},
        {"24:00", std::nullopt}, {"12:60", std::nullopt}, {"123:00", std::nullopt}, {":30", std::nullopt},
        {"8:5", std::nullopt},   {"8:055", std::nullopt}, {"8-05", std::nullopt},   {"+8:05", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [time, want] : cases) EXPECT_EQ(minutes_of_day(time), want) << time;
}

}  // namespace
}  // namespace quolix
