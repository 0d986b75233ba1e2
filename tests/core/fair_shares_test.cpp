// Room shared by holders of kinds: one alone takes it whole, a few together never keep another
// out, and a holder is bound to its fair part only while others ask for room and find none.

#include "core/fair_shares.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t client = 0;
constexpr std::uint8_t name = 1;

ShareHolder client_of(const std::string& address) { return {.kind = client, .name = address}; }
ShareHolder named(const std::string& text) { return {.kind = name, .name = text}; }

// The outcome of one take as the cases write it.
enum class Got { room, share, whole };

class Shared {
public:
    explicit Shared(ShareRules rules) : shares_(rules, [this] { return now_; }) {}

    Got take(std::vector<ShareHolder> holders, std::size_t amount = 1) {
        auto got = shares_.take(amount, std::move(holders));
        if (auto* room = std::get_if<FairShares::Room>(&got)) {
            held_.push_back(std::move(*room));
            return Got::room;
        }
        last_refusal_ = std::get<ShareRefusal>(got);
        return last_refusal_.shortage == ShareShortage::share ? Got::share : Got::whole;
    }
    // Takes one place for the holders `times` times; how many it got.
    int take_many(const std::vector<ShareHolder>& holders, int times) {
        int got = 0;
        for (int i = 0; i < times; ++i) got += take(holders) == Got::room;
        return got;
    }
    // Gives back the room taken first.
    void give_back_first() { held_.erase(held_.begin()); }
    void pass(std::chrono::steady_clock::duration time) { now_ += time; }

    FairShares shares_;
    std::vector<FairShares::Room> held_;
    ShareRefusal last_refusal_;

private:
    std::chrono::steady_clock::time_point now_{};
};

constexpr ShareRules sixteen{.whole = 16, .spare = 4, .least_part = 1, .asking_memory = 10s};

TEST(FairShares, OneAloneTakesTheWholeAndWhoeverComesFindsASpare) {
    Shared s(sixteen);
    EXPECT_EQ(s.take_many({client_of("office")}, 16), 16) << "alone, the whole";
    EXPECT_EQ(s.take({client_of("office")}), Got::share) << "never the spare, which is for others";
    EXPECT_EQ(s.last_refusal_.over, client_of("office"));
    EXPECT_EQ(s.take({client_of("colleague")}), Got::room) << "one who comes while the office holds it all";
    EXPECT_EQ(s.take({client_of("colleague")}), Got::room);
    EXPECT_EQ(s.take({client_of("office")}), Got::share);
    EXPECT_EQ(s.shares_.held(), 18u);
    EXPECT_EQ(s.shares_.held_by(client_of("office")), 16u);

    // Room given back goes to those who asked: the office, beyond its fair part while the
    // colleague's asking is remembered, takes none of it.
    EXPECT_EQ(s.take_many({client_of("colleague")}, 3), 2) << "the spare is spent";
    EXPECT_EQ(s.take({client_of("third")}), Got::whole) << "one under its fair part is told the room is all taken";
    s.give_back_first();
    EXPECT_EQ(s.take({client_of("office")}), Got::share) << "the office is bound while others ask";
    EXPECT_EQ(s.take({client_of("third")}), Got::room);

    // While the others' asking is remembered, the office keeps to its fair part even of room that
    // is free; once it is forgotten, the office takes the whole again.
    s.held_.clear();
    EXPECT_EQ(s.take_many({client_of("office")}, 10), 5) << "a third of sixteen";
    s.pass(11s);
    EXPECT_EQ(s.take_many({client_of("office")}, 12), 11);
}

TEST(FairShares, AFewHoldersTogetherNeverKeepAnotherOut) {
    struct Case {
        const char* name;
        int holders;  // holders that take all they can, one after the other
    } cases[] = {{"four", 4}, {"eight", 8}, {"one fewer than the places", 15}};
    for (const Case& c : cases) {
        Shared s(sixteen);
        // Each of them asks for more than the whole, as a flood does, so that each is refused and
        // its asking binds the others.
        for (int round = 0; round < 20; ++round) {
            for (int h = 0; h < c.holders; ++h) s.take({client_of("flood " + std::to_string(h))});
        }
        EXPECT_EQ(s.shares_.held(), sixteen.whole) << c.name << ": the flood takes the whole, never the spare";
        EXPECT_EQ(s.take({client_of("colleague")}), Got::room) << c.name;
    }
}

TEST(FairShares, KindsAreMeasuredApartAndEveryHolderOfATakeCounts) {
    Shared s(sixteen);
    // One name from many clients takes the whole, each client holding one place.
    for (int i = 0; i < 40; ++i) s.take({client_of("flood " + std::to_string(i)), named("anna")});
    EXPECT_EQ(s.shares_.held_by(named("anna")), 16u);
    // Another name from another client is under its fair part among names: it takes a spare place.
    EXPECT_EQ(s.take({client_of("colleague"), named("carla")}), Got::room);
    // The flooded name from a client of its own is not: its name holds beyond its fair part.
    EXPECT_EQ(s.take({client_of("anna's laptop"), named("anna")}), Got::share);
    EXPECT_EQ(s.last_refusal_.over, named("anna"));

    Shared bytes(ShareRules{.whole = 64, .spare = 8, .least_part = 4});
    EXPECT_EQ(bytes.take({client_of("a")}, 0), Got::room) << "no amount needs no room";
    EXPECT_EQ(bytes.shares_.held(), 0u);
    EXPECT_EQ(bytes.take({client_of("a"), client_of("a")}, 64), Got::room) << "a holder named twice counts once";
    EXPECT_EQ(bytes.shares_.held_by(client_of("a")), 64u);
    bytes.held_.clear();
    EXPECT_EQ(bytes.shares_.held(), 0u) << "room goes back with its holder";
    EXPECT_EQ(bytes.shares_.held_by(client_of("a")), 0u);
}

}  // namespace
}  // namespace quolix
