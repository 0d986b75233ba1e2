#include "web/screen_presses.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::web {
namespace {

bool keeps_typed_values(std::string_view action, const PressResult& outcome) {
    return outcome.refused || (action.size() >= 5 && ends_with(action, ".find")) || action == "report.send";
}

// The longest part of an unknown member or area a complaint repeats.
constexpr std::size_t longest_name_quoted = 100;

}  // namespace

std::optional<std::string> request_complaint(const nlohmann::json& request) {
    if (!request.is_object()) return std::string("an action request is a JSON object of action and arguments");
    for (const auto& [member, value] : request.items()) {
        if (member != "action" && member != "arguments") {
            return fmt::format("an action request holds action and arguments, not {}",
                               first_characters(member, longest_name_quoted));
        }
    }
    const auto arguments = request.find("arguments");
    if (arguments == request.end() || arguments->is_null()) return std::nullopt;
    if (!arguments->is_object()) return std::string("arguments is a JSON object of texts");
    const auto area = arguments->find("area");
    if (area == arguments->end() || area->is_null()) return std::nullopt;
    if (!area->is_string()) return std::string("area is a text");
    const std::string& key = area->get_ref<const std::string&>();
    if (!read_area(key)) return fmt::format("there is no area called {}", first_characters(key, longest_name_quoted));
    return std::nullopt;
}

const std::string* argument_text(const nlohmann::json& arguments, std::string_view name) {
    if (!arguments.is_object()) return nullptr;
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

FormValues form_values_after_action(std::string_view action, const PressResult& outcome,
                                    const nlohmann::json& arguments) {
    FormValues form;
    if (arguments.is_object() && keeps_typed_values(action, outcome)) {
        for (const auto& [name, value] : arguments.items()) {
            if (!value.is_string()) continue;
            const auto& text = value.get_ref<const std::string&>();
            if (text.size() <= longest_form_value) form[name] = text;
        }
    }
    if (outcome.values.is_object()) {
        for (const auto& [name, value] : outcome.values.items()) {
            form[name] = value.is_string() ? value.get<std::string>() : value.dump();
        }
    }
    return form;
}

ScreenAfterPress screen_after_press(nlohmann::json request, const PressResult& outcome) {
    ScreenAfterPress after;
    after.action = action_name(request);
    if (request.is_object()) {
        if (const auto found = request.find("arguments"); found != request.end()) after.arguments = std::move(*found);
    }
    const std::string* area = argument_text(after.arguments, "area");
    after.area = area ? parse_area(*area) : area_of_action(after.action);
    after.form = form_values_after_action(after.action, outcome, after.arguments);
    if (!outcome.sentence.empty()) after.said = outcome.sentence;
    return after;
}

}  // namespace quolix::web
