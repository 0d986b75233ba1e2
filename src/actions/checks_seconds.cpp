#include "actions/checks_seconds.hpp"

#include "actions/numbered.hpp"

namespace quolix {

std::optional<std::int32_t> read_seconds_argument(std::string_view text, const SecondsArgument& argument) {
    if (text.empty()) return argument.may_be_empty ? std::optional<std::int32_t>(argument.usual) : std::nullopt;
    auto seconds = read_seconds(text, argument.least);
    // Past the most it is a number typed wrong, and it would reach the dial plan as it stands.
    if (seconds && *seconds > argument.most) return std::nullopt;
    return seconds;
}

}  // namespace quolix
