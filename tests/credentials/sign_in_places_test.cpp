#include "credentials/sign_in_places.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quolix {
namespace {

// Places are taken for every holder of an attempt at once or not at all, and no holder gets more
// than its share however much of the whole is free.
TEST(SharedPlaces, NoHolderTakesMoreThanItsShare) {
    SharedPlaces places(6, 2);
    std::vector<SharedPlaces::Place> held;
    auto take = [&](std::vector<std::string> holders) {
        std::optional<SharedPlaces::Place> place = places.try_take(std::move(holders));
        if (place) held.push_back(std::move(*place));
        return place.has_value();
    };
    const struct {
        const char* name;
        std::vector<std::string> holders;
        bool taken;
    } steps[] = {
        {"one client, one name", {"client a", "name anna"}, true},
        {"the same client, another name", {"client a", "name bert"}, true},
        {"the client's share is full", {"client a", "name carla"}, false},
        {"another client, a full name's share is not", {"client b", "name anna"}, true},
        {"the name's share is now full", {"client c", "name anna"}, false},
        {"a holder named twice counts once", {"client d", "client d"}, true},
        {"its share has one more", {"client d"}, true},
        {"the whole is full before any share is", {"client e"}, true},
        {"nothing is left", {"client f"}, false},
    };
    for (const auto& step : steps) EXPECT_EQ(take(step.holders), step.taken) << step.name;
    EXPECT_EQ(places.taken(), 6u);
    EXPECT_EQ(places.taken_by("client a"), 2u);
    EXPECT_EQ(places.taken_by("name carla"), 0u) << "a refused attempt holds nothing";

    // A place given back frees the whole's and each of its holders' shares.
    held.erase(held.begin());
    EXPECT_EQ(places.taken(), 5u);
    EXPECT_EQ(places.taken_by("client a"), 1u);
    EXPECT_EQ(places.taken_by("name anna"), 1u);
    EXPECT_TRUE(take({"client a", "name carla"}));
    held.clear();
    EXPECT_EQ(places.taken(), 0u);
    EXPECT_EQ(places.taken_by("client d"), 0u);
}

// A moved place is given back once, by the one that holds it last.
TEST(SharedPlaces, AMovedPlaceIsGivenBackOnce) {
    SharedPlaces places(2, 1);
    std::optional<SharedPlaces::Place> first = places.try_take({"client a"});
    ASSERT_TRUE(first);
    SharedPlaces::Place moved = std::move(*first);
    first.reset();
    EXPECT_EQ(places.taken(), 1u);
    EXPECT_FALSE(places.try_take({"client a"}));
    std::optional<SharedPlaces::Place> other = places.try_take({"client b"});
    ASSERT_TRUE(other);
    moved = std::move(*other);  // gives back client a's
    EXPECT_EQ(places.taken(), 1u);
    EXPECT_EQ(places.taken_by("client a"), 0u);
    EXPECT_EQ(places.taken_by("client b"), 1u);
}

}  // namespace
}  // namespace quolix
