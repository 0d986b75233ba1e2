#pragma once
// POST /api/login: a person signs in with name and password and gets a session that lasts 30
// days, kept by the browser in the session cookie. Refused attempts are counted per name from one
// client network and per network; ten of either within 15 minutes lock that pair or that network.
// Only a wrong password (or an unknown name) is a refusal: an attempt is recorded before its check
// as under way, which locks nothing, and settled as a refusal only when its password is wrong.
// Attempts under way never outnumber the refusals left before a lock; one more waits its turn.
// A name is never locked everywhere: its refusals from all networks together only make every
// refusal wait longer. Places on the way to the password check are shared (SignInPlaces); a
// person's known browsers (sign_in_devices.hpp) and the networks they signed in from
// (sign_in_networks.hpp) have places of their own, so that nobody can keep a person out of those
// from an address that is not theirs. On a browser they never used, from a network they never
// signed in from, a flood of guesses at their name can make them wait: the refusal says so.
// A person keeps at most sessions_per_person sessions; signing in beyond them ends their oldest.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "credentials/sign_in_places.hpp"
#include "web/client_address.hpp"
#include "web/router.hpp"

namespace quolix::web {

// Refusals of a name from one network, or of a network, within the window, that lock them.
inline constexpr std::int64_t lock_threshold = 10;
// How far back refusals count, and how long a lock lasts at most.
inline constexpr int refusal_window_minutes = 15;
// How long a session lasts from sign-in; it is not extended by use.
inline constexpr int session_days = 30;
// The most sessions one person has; a sign-in beyond them ends the person's oldest.
inline constexpr int sessions_per_person = 20;
// Refusals are counted under this many characters of the name.
inline constexpr std::size_t refusal_name_characters = 64;

struct SignInTimes {
    // A refusal waits one step for each refusal counted before it, plus one...
    std::chrono::milliseconds refusal_step{250};
    // ...but never longer than this.
    std::chrono::milliseconds refusal_most{3'000};
    // How long a sign-in waits in line for a place on the way to its check, and how often it looks.
    std::chrono::milliseconds place_wait{10'000};
    std::chrono::milliseconds place_look{25};
    // How long a sign-in waits, and how often it looks, while the checks under way of its name or
    // network could together reach the lock: each is counted as a refusal only when its password
    // turns out wrong, and none may be checked that could pass the lock then.
    std::chrono::milliseconds settle_wait{30'000};
    std::chrono::milliseconds settle_look{50};
};

// Checks a password against a stored PHC string, off the async workers: verify_password_limited.
using PasswordCheck = std::function<Task<bool>(std::string phc, std::string password)>;

// The handler of POST /api/login; `check` is verify_password_limited and `places` a door's own
// unless a test says otherwise.
Handler sign_in(std::shared_ptr<AppState> state, SignInTimes times = {}, PasswordCheck check = {},
                std::shared_ptr<SignInPlaces> places = {});

// The host of a Host header: "[::1]" of "[::1]:8080", "localhost" of "localhost:8080".
std::string host_name(std::string_view host);

bool is_locked(std::int64_t by_name_here, std::int64_t by_address);

// The wait before a refusal is answered, for the given count (below 0 counts as 0).
std::chrono::milliseconds refusal_delay(std::int64_t count, const SignInTimes& times = {});

// "refused   sign in for <name fit for a log line> from <address>".
std::string refusal_line(std::string_view name, std::string_view address);

}  // namespace quolix::web
