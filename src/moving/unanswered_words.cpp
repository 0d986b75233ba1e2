#include "moving/unanswered_words.hpp"

#include <fmt/format.h>

namespace quolix::moving {

std::string unanswered_here(const std::optional<std::string>& first_member) {
    if (!first_member) return "here it has nobody in it, so its callers hear the closed announcement";
    return fmt::format(
        "here such a call goes to the mailbox of the first member, {}, where the office takes messages, and otherwise "
        "hears that nobody is free; outside the hours it hears the closed announcement",
        *first_member);
}

}  // namespace quolix::moving
