#pragma once
// The arguments that take one of a few words: switches and choices. Left out or empty, each keeps
// the meaning its action gives that (a switch turned over, "no", the last seven days); any other
// word is refused before the action runs, naming the words, since the action would read it as
// that same default and answer as done.

#include <optional>
#include <span>
#include <string_view>

#include "actions/action.hpp"

namespace quolix {

struct ChoiceArgument {
    std::string_view argument;
    std::span<const std::string_view> words;
    // Whether its action reads it trimmed of white space; else exactly as sent.
    bool trimmed = false;
};

// Every choice argument decide judges by its words, whichever action takes it. (Choices whose
// action refuses an unknown word with a sentence of its own are read there.)
std::span<const ChoiceArgument> choice_arguments();

// The refusal of the first choice argument (in byte order of the names) whose value is neither
// empty nor one of its words as its action reads it; none when every one is.
std::optional<ActionOutcome> refuse_unknown_word(const ActionContext& c);

}  // namespace quolix
