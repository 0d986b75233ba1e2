#pragma once
// Places on the way to a password check. A check costs 19 MiB and two Argon2 passes, and only
// four run at a time, so sign-ins beyond a few rounds of checks are told at once to come back
// rather than lined up. The places are shared out: an attempt takes a place for each of its
// holders at once (the client it comes from, the name it tries, the person of a known device),
// and no holder gets more than its share, so that nobody's attempts take all of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credentials/passwords.hpp"

namespace quolix {

// How many sign-ins from browsers that are no known device of the name they try may wait for or
// take a password check at the same time: four rounds of the running checks.
inline constexpr std::size_t check_place_count = 4 * hash_permit_count;
// How many of those one client (its address, or its /64) or one name may hold: a round of checks.
inline constexpr std::size_t check_places_per_holder = hash_permit_count;
// How many sign-ins from a person's known devices may wait for or take a check at the same time.
// Each person has places of their own: nobody else's sign-ins, known devices or not, take them.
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

// The process-wide places of sign-ins that are not from a known device of the name they try:
// check_place_count in all, check_places_per_holder for one client or one name.
SharedPlaces& check_places();

// The process-wide places of sign-ins from a known device: device_places_per_person for each
// person, with no bound on the whole (the people are the users table's).
SharedPlaces& device_check_places();

// The holders of an attempt, apart from one another: the client's counting key, the name tried,
// the person of a known device.
std::string client_holder(std::string_view counting_key);
std::string name_holder(std::string_view name);
std::string person_holder(std::int64_t user_id);

}  // namespace quolix
