#pragma once
// Places on the way to a password check. A check costs 19 MiB and two Argon2 passes, and only
// four run at a time, so sign-ins beyond a few rounds of checks are told at once to come back
// rather than lined up. The places are shared out: an attempt takes a place for each of its
// holders at once (the client it comes from and the name it tries), shared as FairShares share
// room, so that one client or name alone may take them all while a few together never keep
// another out: one who comes while they hold them all finds a spare place. A person's known
// browsers and the networks they signed in from have places of the person's own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fair_shares.hpp"
#include "credentials/passwords.hpp"

namespace quolix {

// How many sign-ins from browsers that are no known device of the name they try may wait for or
// take a password check at the same time: four rounds of the running checks...
inline constexpr std::size_t check_place_count = 4 * hash_permit_count;
// ...and beyond them, a round for a client or a name under its fair part while others hold all.
inline constexpr std::size_t check_spare_places = hash_permit_count;
// The most of them one client or one name holds, alone or not: two rounds of checks, which is all
// one of them can use, since only a round runs at once. So an office's sign-ins at once, each
// under way until its check has ended, are fewer than a lock's count and never wait for each other.
inline constexpr std::size_t check_places_most = 2 * hash_permit_count;
// Sign-ins that find no place wait in line for one, polling, shared as the places are: an office
// signing in at once is served in turn rather than told to come back.
inline constexpr std::size_t check_line_places = 4 * check_place_count;
// The kinds of holders of those places.
inline constexpr std::uint8_t check_client = 0;
inline constexpr std::uint8_t check_name = 1;
// How many sign-ins from a person's known devices may wait for or take a check at the same time,
// and as many from the networks the person signed in from. Each person has places of their own:
// nobody else's sign-ins, known devices or not, take them.
inline constexpr std::size_t device_places_per_person = 2;

// At most `total` places taken at once, at most `per_holder` of them by one holder.
class SharedPlaces {
public:
    class Place;

    SharedPlaces(std::size_t total, std::size_t per_holder);

    // A place held for each of `holders` (the same holder named twice counts once), when the
    // whole and each holder's share have room right now; else none. The caller does not wait.
    std::optional<Place> try_take(std::vector<std::string> holders);

    // The places taken now, in all and by one holder.
    std::size_t taken() const;
    std::size_t taken_by(const std::string& holder) const;

private:
    struct Shares {
        Shares(std::size_t total, std::size_t per_holder) : total(total), per_holder(per_holder) {}

        std::size_t total;
        std::size_t per_holder;
        mutable std::mutex mutex;
        std::size_t taken = 0;
        std::map<std::string, std::size_t, std::less<>> by_holder;

        void give_back(const std::vector<std::string>& holders);
    };
    std::shared_ptr<Shares> shares_;
};

// A taken place, given back when it is destroyed.
class SharedPlaces::Place {
public:
    Place(Place&& other) noexcept = default;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();

private:
    friend class SharedPlaces;
    Place(std::shared_ptr<Shares> shares, std::vector<std::string> holders)
        : shares_(std::move(shares)), holders_(std::move(holders)) {}
    void give_back();

    std::shared_ptr<Shares> shares_;
    std::vector<std::string> holders_;
};

// The places of one sign-in door: the shared places of sign-ins that are not from a known device
// of the name they try (check_place_count, and check_spare_places beyond), the line for them, and
// the places of each person for their known devices and for the networks they signed in from.
struct SignInPlaces {
    FairShares checks{ShareRules{
        .whole = check_place_count, .spare = check_spare_places, .least_part = 1, .most_per_holder = check_places_most}};
    FairShares line{ShareRules{.whole = check_line_places,
                               .spare = check_line_places / 8,
                               .least_part = 1,
                               .most_per_holder = check_line_places / 2}};
    SharedPlaces devices{std::numeric_limits<std::size_t>::max(), device_places_per_person};
    SharedPlaces networks{std::numeric_limits<std::size_t>::max(), device_places_per_person};
};

// The holders of an attempt in the shared places: the client's counting key, the name tried.
ShareHolder client_holder(std::string_view counting_key);
ShareHolder name_holder(std::string_view name);
// The holder of a person's own places.
std::string person_holder(std::int64_t user_id);

}  // namespace quolix
