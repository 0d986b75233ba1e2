#pragma once
// What the screen answering a pressed action shows, the same at every door that presses from a
// screen (the web interface and the phone app): the area, the form's values and the sentence.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/press.hpp"
#include "surface/areas.hpp"
#include "surface/widget_text.hpp"

namespace quolix::web {

// The longest typed text that goes back into a form; longer texts are left out.
inline constexpr std::size_t longest_form_value = 4'096;

// The argument of that name when it is a JSON text; none when it is another value, is missing,
// or the arguments are no object.
const std::string* argument_text(const nlohmann::json& arguments, std::string_view name);

// The form's values after the action: its arguments (each text of at most longest_form_value
// bytes, other values left out) when it was refused, is a ".find" or is "report.send", so that
// the form opens again with what was typed; else nothing. The values the outcome handed back
// (such as a new phone's token) lie over them.
FormValues form_values_after_action(std::string_view action, const PressResult& outcome,
                                    const nlohmann::json& arguments);

// The screen that answers a pressed request ({"action", "arguments"}, any JSON value).
struct ScreenAfterPress {
    std::string action;
    nlohmann::json arguments;  // the request's "arguments", or null
    Area area;
    FormValues form;
    std::optional<std::string> said;
};

// Why a pressed request ({"action", "arguments"}) cannot be taken as it stands, or none: a request
// that is no JSON object (a list, a number, a text, null), a member beside "action" and
// "arguments", arguments that are no object, an "area" that is no text or names no area. Each door
// answers it with 400 before anything is pressed, so that nothing it does not know is taken as a
// default.
std::optional<std::string> request_complaint(const nlohmann::json& request);

// The area the arguments' "area" names when it is a text, else the one that follows the action;
// the form's values as above; the outcome's sentence unless it is empty. The request's arguments
// are moved into the result, not copied: a pressed upload of megabytes is not held twice.
ScreenAfterPress screen_after_press(nlohmann::json request, const PressResult& outcome);

}  // namespace quolix::web
