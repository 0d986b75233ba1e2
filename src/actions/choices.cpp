#include "actions/choices.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/text.hpp"
#include "snapshot/call_filter.hpp"

namespace quolix {
namespace {

constexpr std::string_view yes_or_no[] = {"yes", "no"};

constexpr std::array<ChoiceArgument, 15> choices = {{
    {"user_admin", yes_or_no},
    // The switches an add or an update sets with the rest of the thing.
    {"group_active", yes_or_no, true},
    {"queue_active", yes_or_no, true},
    {"menu_active", yes_or_no, true},
    {"trunk_active", yes_or_no, true},
    {"route_active", yes_or_no, true},
    {"inbound_active", yes_or_no, true},
    {"holiday_active", yes_or_no, true},
    {"endpoint_woken", yes_or_no, true},
    {"inbound_new", yes_or_no},
    {"clear", yes_or_no},
    {"member_on", yes_or_no, true},
    {"agent_on", yes_or_no, true},
    {"calls_since", calls_since_words, true},
    {"calls_only", calls_only_words, true},
}};

const ChoiceArgument* choice_of(std::string_view argument) {
    for (const ChoiceArgument& choice : choices) {
        if (choice.argument == argument) return &choice;
    }
    return nullptr;
}

}  // namespace

std::span<const ChoiceArgument> choice_arguments() { return choices; }

std::optional<ActionOutcome> refuse_unknown_word(const ActionContext& c) {
    for (const auto& [name, value] : c.args.all().items()) {
        const ChoiceArgument* choice = choice_of(name);
        if (choice == nullptr || !value.is_string()) continue;
        const std::string& sent = value.get_ref<const std::string&>();
        const std::string_view word = choice->trimmed ? trim(sent) : std::string_view(sent);
        if (trim(word).empty() || std::find(choice->words.begin(), choice->words.end(), word) != choice->words.end()) {
            continue;
        }
        return c.refuse("{name} takes one of these words or nothing: {words}. Nothing was changed.",
                        {{"name", name}, {"words", fmt::format("{}", fmt::join(choice->words, ", "))}});
    }
    return std::nullopt;
}

}  // namespace quolix
