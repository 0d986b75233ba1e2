#pragma once
// Wake-ups of sleeping phone apps. An app that sleeps stops renewing its SIP registration, so
// Asterisk cannot ring it; the maker's push service can wake it by the push alias the app
// registered with, and the app then registers again. This file sends one wake-up to that service
// and reads its answer; the aliases themselves are kept in wake_aliases.hpp.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "core/runtime.hpp"

namespace quolix::calls {

// The time one wake-up may take in all: connecting, sending and reading the whole answer.
inline constexpr std::chrono::milliseconds wake_time_limit{4000};
// The push provider every wake-up names.
inline constexpr std::string_view wake_provider = "apns";

enum class WakeKind { call, message };

// One wake-up as the caller builds it. Every text may be empty.
struct WakeMessage {
    std::string pn_provider;
    std::string pn_prid;  // the push alias
    WakeKind kind = WakeKind::call;
    std::string to;      // the extension to wake
    std::string sender;  // who is calling or writing
    std::string from;
    std::string body;     // the text of a message
    std::string dedup;    // how the push service recognises a repeated wake-up
    std::string call_id;  // the SIP Call-ID of the call
};

// What the push service made of a wake-up.
struct WakeOutcome {
    enum class Kind { woken, already_ringing, alias_retired, refused };
    Kind kind = Kind::refused;
    // Why it was refused; empty for the other kinds.
    std::string reason;

    bool operator==(const WakeOutcome&) const = default;
};

// The client for the push service's wake-up endpoint. The url is taken as it is (an empty one
// makes every wake-up refused with the client's error); an empty token sends no Authorization.
WakeClient make_wake_client(std::string url, std::string token, std::chrono::milliseconds limit = wake_time_limit);

// The body of a wake-up: one JSON object of ten strings in byte order of their names, the
// message's nine fields and "pbx_domain". Fails on texts that are not UTF-8.
Result<std::string> wake_up_body(const WakeMessage& message, std::string_view domain);

// Sends one wake-up and judges the answer: 404 is a retired alias whatever the body says; a 2xx
// whose body holds "already ringing" is already ringing, any other 2xx woken; everything else,
// a failed request among it, is refused with the reason. Logs nothing.
Task<WakeOutcome> send_wake_up(const WakeClient& client, const WakeMessage& message, std::string domain);

// The outcome as the dial plan reads it: "woken", "already-ringing", "refused alias retired" or
// "refused {reason}".
std::string wake_outcome_text(const WakeOutcome& outcome);

// Writes "wake      {extension}  {outcome}" to standard output and gives the outcome back.
std::string log_wake(std::string_view extension, std::string outcome);

}  // namespace quolix::calls
