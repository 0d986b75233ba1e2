#include "web/screen_presses.hpp"

#include "core/text.hpp"

namespace quolix::web {
namespace {

bool keeps_typed_values(std::string_view action, const PressResult& outcome) {
    return outcome.refused || (action.size() >= 5 && ends_with(action, ".find")) || action == "report.send";
}

}  // namespace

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

ScreenAfterPress screen_after_press(const nlohmann::json& request, const PressResult& outcome) {
    ScreenAfterPress after;
    after.action = action_name(request);
    if (request.is_object()) {
        if (const auto found = request.find("arguments"); found != request.end()) after.arguments = *found;
    }
    const std::string* area = argument_text(after.arguments, "area");
    after.area = area ? parse_area(*area) : area_of_action(after.action);
    after.form = form_values_after_action(after.action, outcome, after.arguments);
    if (!outcome.sentence.empty()) after.said = outcome.sentence;
    return after;
}

}  // namespace quolix::web
