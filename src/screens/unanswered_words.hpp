#pragma once
// Where a ring group or queue sends a call nobody took, in the words of its screen.

#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quolix {

// The change form's hint under the field (English; the form translates it).
inline constexpr std::string_view unanswered_hint =
    "Empty for the first member's mailbox; hangup to hang up; mailbox:201 for the mailbox of 201; or a number to "
    "ring instead";

// The stored way in words, in the language.
std::string unanswered_words(std::string_view stored, Language language);

}  // namespace quolix
