#pragma once
// The networks a person has signed in from: the client's counting key (an address, or an IPv6
// /64) of each right sign-in is kept with the person. A later sign-in under the person's name from
// one of them, on a browser that is no known device of theirs, waits for places of the person's
// own when the places everybody shares have none for it: a flood of guesses at the name from
// elsewhere takes every place the name may hold, but not these. A person's networks are bounded;
// one in use keeps its place (see keep_network).
// Nothing of this tells anybody which names exist: a network is only kept for a right password,
// and a sign-in from one is answered as any other.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "core/app_state.hpp"
#include "core/runtime.hpp"

namespace quolix::web {

// How long a network stays known after a sign-in from it.
inline constexpr int network_days = 365;
// The most networks kept for one person.
inline constexpr int networks_per_person = 20;
// A network unused for this long may give its place to a new one of its person when all places
// are taken; a network in use never gives its own.
inline constexpr int network_idle_days = 30;

// Notes that the person signed in from the network (a counting key): a network kept already is
// used again; a new one is kept, taking the place of the one unused longest when the person has
// networks_per_person already and that one is unused for network_idle_days; else it is not kept
// and the answer is false. Blocking.
bool keep_network(pqxx::connection& connection, std::int64_t user_id, std::string_view network);

// What a sign-in door remembers of the networks people signed in from: the whole table, read
// again at most every `reread` when it is asked, so that a flood of sign-ins costs no more than
// one read of it; what this door keeps meanwhile it remembers at once.
class KnownNetworks {
public:
    using Clock = std::chrono::steady_clock;

    explicit KnownNetworks(Clock::duration reread = std::chrono::seconds(60)) : reread_(reread) {}

    // The person whose user name is `username`, when `network` is one they signed in from; none
    // when it is not, or while the first reading is under way for another sign-in.
    Task<std::optional<std::int64_t>> person_of(AppState& state, const std::string& username, const std::string& network);

    // Remembers that the person signed in from the network, kept in the database already.
    void note(const std::string& username, std::int64_t user_id, const std::string& network);

private:
    struct Person {
        std::int64_t id = 0;
        std::set<std::string> networks;
    };
    struct Noted {
        std::string username;
        std::int64_t id = 0;
        std::string network;
    };

    const Clock::duration reread_;
    std::mutex mutex_;
    std::map<std::string, Person> people_;
    std::optional<Clock::time_point> read_at_;
    bool reading_ = false;
    // What was noted while a reading was under way, which that reading may not have seen.
    std::vector<Noted> noted_while_reading_;
};

}  // namespace quolix::web
