#pragma once
// The phone app's events that answer with a screen: the card of a ringing caller, the
// administration section, and pressing an action from either.

#include <string>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/language.hpp"
#include "core/runtime.hpp"
#include "web/response.hpp"

namespace quolix::web {

// The paired person an event comes from.
struct AppPerson {
    std::string username;
    bool is_admin = false;
};

// "call": the card of the payload's "number" in its national form, with the phone book's entry
// and the five newest calls from or to it. A lookup that fails leaves its part out.
Task<Response> answer_call_card(AppState& state, const nlohmann::json& payload, Language language);

// "section": the Overview for an administrator, without a person; an empty object for anybody
// else.
Task<Response> answer_section(AppState& state, const AppPerson& person, Language language);

// "action": the payload is pressed as it came. An administrator gets the screen that follows
// (without a person, its "live" as the screen says), except after "contact.add", the caller
// card's button, which like every press of anybody else is answered with a note of the sentence.
// Always status 200, a refusal too.
Task<Response> answer_app_action(AppState& state, const AppPerson& person, nlohmann::json payload, Language language);

}  // namespace quolix::web
