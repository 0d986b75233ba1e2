#include "core/routing_applier.hpp"

#include "core/app_state.hpp"
#include "core/log.hpp"

namespace quolix {

namespace {
constexpr const char* unbuilt_reason = "writing Asterisk's files is not part of this build yet";
}

Task<std::optional<std::string>> UnbuiltApplier::apply_routing(AppState& state) {
    state.applies.fetch_add(1);
    state.routing_live.store(false);
    print_err(std::string("LOST      apply  ") + unbuilt_reason);
    co_return std::string(unbuilt_reason);
}

Task<std::optional<std::string>> UnbuiltApplier::reload_registrations(AppState&) {
    co_return std::string("reloading Asterisk's registrations is not part of this build yet");
}

}  // namespace quolix
