#include "actions/decide.hpp"

#include "actions/checks_stored.hpp"
#include "actions/choices.hpp"
#include "actions/families.hpp"
#include "core/keyed_holds.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

bool is_navigation(std::string_view name) {
    return name == "open" || name == "calls.find" || name == "extensions.find" || name == "move.find";
}

// The three actions somebody without administrator rights may run.
bool open_to_everybody(std::string_view name) {
    return name == "recording.open" || name == "message.open" || name == "contact.add";
}

// The name of the first argument (in byte order of the names) whose text holds a line break.
std::optional<std::string> first_multi_line_argument(const Arguments& args) {
    for (const auto& [name, value] : args.all().items()) {
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) return name;
    }
    return std::nullopt;
}

bool takes_argument(const Action& action, std::string_view name) {
    for (std::string_view taken : action.takes) {
        if (taken == name) return true;
        if (!taken.empty() && taken.back() == '*' && name.starts_with(taken.substr(0, taken.size() - 1))) return true;
    }
    for (std::string_view door : door_arguments) {
        if (door == name) return true;
    }
    return false;
}

// The refusal of the first argument (in byte order of the names) that the action does not take.
std::optional<ActionOutcome> refuse_unknown_argument(const ActionContext& c, const Action& action) {
    for (const auto& [name, value] : c.args.all().items()) {
        if (takes_argument(action, name)) continue;
        for (const DoneElsewhere& elsewhere : action.elsewhere) {
            if (elsewhere.argument == name) return c.refuse(elsewhere.sentence, {{"key", c.args.text("key")}});
        }
        return c.refuse("{action} takes no {name}, so nothing was changed.",
                        {{"action", c.action}, {"name", shown_text(name)}});
    }
    return std::nullopt;
}

// The name of the first argument (in byte order of the names) that is neither a JSON text nor
// null (an argument left out): every argument is read as a text, and another kind would be read as
// left out.
std::optional<std::string> first_argument_not_text(const Arguments& args) {
    for (const auto& [name, value] : args.all().items()) {
        if (!value.is_string() && !value.is_null()) return name;
    }
    return std::nullopt;
}

}  // namespace

const ActionTable& action_table() {
    static const ActionTable table = [] {
        ActionTable built;
        add_every_family(built);
        return built;
    }();
    return table;
}

nlohmann::json set_aside_untaken_arguments(nlohmann::json& request, std::span<const std::string_view> companions,
                                           const ActionTable& table) {
    nlohmann::json aside = nlohmann::json::object();
    auto found = table.find(action_name(request));
    if (found == table.end() || !request.contains("arguments") || !request["arguments"].is_object()) return aside;
    // What another action beside it takes is a field of the same sheet.
    const auto beside = [&](const std::string& name) {
        for (std::string_view companion : companions) {
            auto other = table.find(std::string(companion));
            if (other != table.end() && takes_argument(other->second, name)) return true;
        }
        return false;
    };
    nlohmann::json& arguments = request["arguments"];
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (takes_argument(found->second, it.key()) || !beside(it.key())) {
            ++it;
            continue;
        }
        aside[it.key()] = std::move(it.value());
        it = arguments.erase(it);
    }
    return aside;
}

void put_back_arguments(nlohmann::json& request, nlohmann::json aside) {
    if (aside.empty()) return;
    nlohmann::json& arguments = request["arguments"];
    for (auto& [name, value] : aside.items()) arguments[name] = std::move(value);
}

Task<ActionOutcome> decide(AppState& state, const ActionRequest& request, const ActionTable& table) {
    ActionContext context{state, request, action_name(request.request), Arguments(request.request)};
    const std::string& name = context.action;

    if (is_navigation(name)) {
        if (request.administrator) co_return ActionOutcome::done("");
        co_return context.done("That is an administrator's to open.");
    }
    if (auto multi_line = first_multi_line_argument(context.args)) {
        co_return context.refuse("{name} is one line, and this is more than one.", {{"name", *multi_line}});
    }
    // A NUL would cut the value where the database stores it, and an escape or another control
    // character would reach Asterisk's files raw: no stored text holds one.
    if (auto control = first_argument_with_control_character(context.args)) {
        co_return context.refuse(
            "{name} holds a control character such as NUL or escape, which no stored text holds: Asterisk would not "
            "read it as it was sent.",
            {{"name", *control}});
    }
    if (!request.administrator && !open_to_everybody(name)) {
        co_return context.refuse("That is an administrator's to change.");
    }
    auto found = table.find(name);
    // An action nobody here carries is refused: a mistyped write answered as done would let the
    // program that sent it believe it was stored.
    if (found == table.end()) co_return context.refuse("Nothing here does {other}.", {{"other", shown_text(name)}});
    if (auto unknown = refuse_unknown_argument(context, found->second)) co_return std::move(*unknown);
    if (auto typed = first_argument_not_text(context.args)) {
        co_return context.refuse(
            "{name} is a text, written in quotes, also when it holds a number, a switch or a list. Nothing was changed.",
            {{"name", *typed}});
    }
    if (auto unknown = refuse_unknown_word(context)) co_return std::move(*unknown);
    // A removal waits while an API create of the same thing is still making it, so that the
    // create answers with what it made, and the removal then finds it there.
    KeyedHolds::Hold held;
    if (name.ends_with(".remove")) {
        held = co_await things_in_making().hold(thing_in_making(name, context.args.text("key")));
    }
    ActionOutcome outcome = co_await found->second.run(context);
    if (outcome.unavailable && outcome.sentence.empty()) {
        outcome.sentence = context.say("The database failed, so nothing was stored. Try again in a moment.");
    }
    co_return outcome;
}

}  // namespace quolix
