#pragma once
// The browsers a person has signed in from. A right sign-in gives the browser a device cookie: a
// token whose fingerprint is kept with the person, sent back only to POST /api/login. A later
// sign-in that carries it under the same person's name is counted by that device alone, and
// waits for places of its own: guesses from the device's network or from anywhere else, and a
// flood of strangers, neither lock it nor take its places. Its own refusals still lock it.
// Nothing of this tells anybody which names exist: the cookie is only given for a right
// password, and a cookie that does not belong to the name given counts as no cookie.

#include <optional>
#include <string>
#include <string_view>

#include <pqxx/pqxx>

#include "web/request.hpp"

namespace quolix::web {

inline constexpr std::string_view device_cookie_name = "quolix_device";
// How long a browser stays known after it signed in.
inline constexpr int device_days = 365;
// The most browsers kept for one person; a sign-in from one more forgets the oldest.
inline constexpr int devices_per_person = 20;

// A known device as a sign-in finds it.
struct SignInDevice {
    // What its refusals are counted under, apart from every network's.
    std::string counting_key;
    // The name of the person it belongs to.
    std::string username;
};

// The device token the request carries, when it has the form of a token.
std::optional<std::string> device_token(const Request& request);

// The unexpired device of the token; none when it is unknown. Blocking.
std::optional<SignInDevice> find_device(pqxx::connection& connection, std::string_view token);

// Keeps a new device of the person under the token's fingerprint, forgetting the person's
// expired devices and all but the newest devices_per_person. Blocking.
void keep_device(pqxx::connection& connection, std::int64_t user_id, std::string_view token);

// "quolix_device=<token>; Path=/api/login; Max-Age=…; HttpOnly; SameSite=Strict", with
// "; Secure" when asked.
std::string device_cookie(std::string_view token, bool secure);

}  // namespace quolix::web
