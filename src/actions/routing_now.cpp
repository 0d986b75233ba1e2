#include "actions/routing_now.hpp"

#include "core/routing_applier.hpp"

namespace quolix {

bool routing_left_to_caller(const ActionContext& c) { return c.request.routing == RoutingApply::by_caller; }

Task<std::optional<std::string>> apply_routing_now(ActionContext& c) {
    if (routing_left_to_caller(c)) co_return std::nullopt;
    auto why = co_await c.state.applier->apply_routing(c.state);
    if (!why) co_return std::nullopt;
    co_return std::string(translate(c.language(), *why));
}

}  // namespace quolix
