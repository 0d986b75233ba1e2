#pragma once
// The phone app's card for a ringing call: the number, who it is when the phone book knows them
// (else a form to remember them under a name), and the last calls with that number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "surface/surface_reply.hpp"

namespace quolix {

// One earlier call with the number, as the card shows it.
struct EarlierCall {
    std::optional<std::string> started;  // "DD.MM. HH:MI"
    bool answered = false;               // a person picked up
    std::optional<std::string> answered_by;
    std::optional<std::int64_t> talk_ms;
    std::optional<std::string> queue;  // the queue it went through
    std::optional<std::int64_t> waited_ms;
    bool abandoned = false;  // the caller gave up waiting
};

// The card's whole screen: no rail, no sentence, no person, not live. `name` is the phone book's
// name for the number (none when the phone book does not know it), `calls` newest first. Never
// fails.
ScreenAnswer render_caller_card(std::string_view number, const std::optional<std::string>& name,
                                const std::optional<std::string>& company, const std::vector<EarlierCall>& calls,
                                Language language);

}  // namespace quolix
