#include "actions/unbuilt.hpp"

#include <string_view>

namespace quolix {
namespace {

constexpr std::string_view unbuilt_actions[] = {"move.plan", "move.apply", "move.drop", "move.sound"};

Task<ActionOutcome> refuse_unbuilt(ActionContext& c) {
    co_return c.refuse("{action} is not part of this build yet.", {{"action", c.action}});
}

}  // namespace

void add_unbuilt_actions(ActionTable& table) {
    for (auto name : unbuilt_actions) table[std::string(name)] = refuse_unbuilt;
}

}  // namespace quolix
