#pragma once
// A shared state for tests of code that takes AppState: a migrated test database, a Pulse, an
// empty live status, and a fake applier that records what it was asked.

#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

// An applier that counts its calls and fails with the reasons it is given.
class FakeApplier final : public RoutingApplier {
public:
    Task<std::optional<std::string>> apply_routing(AppState& state) override;
    Task<std::optional<std::string>> reload_registrations(AppState& state) override;

    int applies = 0;
    int reloads = 0;
    std::optional<std::string> apply_fails_with;
    std::optional<std::string> reload_fails_with;
};

struct TestState {
    TestState();
    TestDatabase database{Schema::migrated};
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakeApplier> applier;
};

}  // namespace quolix::testing
