#pragma once
// The browsers a person has signed in from. A right sign-in gives the browser a device token,
// whose fingerprint is kept with the person, in a device cookie sent back only to POST
// /api/login. A later sign-in that carries it under the same person's name is counted by that
// device alone, and waits for places of the person's own: guesses from the device's network or
// from anywhere else, a flood of strangers and other people's sign-ins neither lock it nor take
// its places. Its own refusals still lock it.
// A browser that several people sign in on keeps a token for each of them in its one cookie, so
// that one person's sign-in there does not take another's way in. A person's devices are
// bounded; one in use keeps its place (see keep_device).
// Nothing of this tells anybody which names exist: a token is only given for a right password,
// and a token that does not belong to the name given counts as none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "web/request.hpp"

namespace quolix::web {

inline constexpr std::string_view device_cookie_name = "quolix_device";
// How long a browser stays known after it signed in.
inline constexpr int device_days = 365;
// The most browsers kept for one person.
inline constexpr int devices_per_person = 20;
// A device unused for this long may give its place to a new browser of its person when all
// places are taken: longer than a session lasts, so a browser in use never gives its own.
inline constexpr int device_idle_days = 30;
// The most people one browser is kept known for; its cookie holds one token for each.
inline constexpr std::size_t tokens_per_browser = 8;

// A known device as a sign-in finds it.
struct SignInDevice {
    // The token the browser sent for it.
    std::string token;
    // What its refusals are counted under, apart from every network's.
    std::string counting_key;
    // The person it belongs to.
    std::int64_t user_id = 0;
    std::string username;
};

// The device tokens the request's device cookie holds (each of the form of a token; at most
// tokens_per_browser, the newest), oldest first.
std::vector<std::string> device_tokens(const Request& request);

// The unexpired devices of the tokens, in the tokens' order; unknown ones are left out. Blocking.
std::vector<SignInDevice> find_devices(pqxx::connection& connection, const std::vector<std::string>& tokens);

// Notes that the device was used for a right sign-in. Blocking.
void note_device_used(pqxx::connection& connection, std::string_view token);

// Keeps a new device of the person under the token's fingerprint, forgetting the person's
// expired devices. When the person has devices_per_person already, the new one takes the place
// of the one unused longest, if that one is unused for device_idle_days; else it is not kept and
// the answer is false. Blocking.
bool keep_device(pqxx::connection& connection, std::int64_t user_id, std::string_view token);

// For what is kept of a person's sign-ins in bounded number (their known devices, their
// networks): locks the person's row, so that two sign-ins of one person at once count what is
// kept one after the other; false when the person is gone. Blocking, inside `work`.
bool lock_person_for_keeping(pqxx::work& work, std::int64_t user_id);

// Makes room for one more of the person's kept things when `kept` of them are kept already and
// `most` may be: forgets those beyond, by `forget_sql` ($1 the person, $2 the days unused,
// $3 how many), each only when unused for `idle_days`. False when that leaves no room. Blocking,
// inside `work`, after lock_person_for_keeping.
bool room_for_one_more(pqxx::work& work, std::int64_t user_id, std::int64_t kept, int most, const char* forget_sql,
                       int idle_days);

// "quolix_device=<token>.<token>…; Path=/api/login; Max-Age=…; HttpOnly; SameSite=Strict", with
// "; Secure" when asked: the browser's tokens for other people that are still known, and the
// new one last, at most tokens_per_browser.
std::string device_cookie(const std::vector<std::string>& tokens, bool secure);

}  // namespace quolix::web
