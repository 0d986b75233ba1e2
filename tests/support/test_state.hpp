#pragma once
// A shared state for tests of code that takes AppState: a migrated test database, a Pulse, an
// empty live status, and a fake applier and HTTPS starter that record what they were asked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

// An applier that counts its calls and fails with the reasons it is given.
class FakeApplier final : public RoutingApplier {
public:
    Task<std::optional<std::string>> apply_routing(AppState& state) override;
    Task<std::optional<std::string>> reload_registrations(AppState& state) override;
    Task<void> end_ringing(AppState& state, std::string extension) override;

    int applies = 0;
    int reloads = 0;
    std::optional<std::string> apply_fails_with;
    std::optional<std::string> reload_fails_with;
    // The extensions whose ringing it was asked to end, in order.
    std::vector<std::string> rings_ended;
};

// An HTTPS starter that records the names it was asked for; it sets the state's https_status as
// the real one does, or refuses with the sentence it is given and changes nothing.
class FakeHttpsStarter final : public HttpsStarter {
public:
    explicit FakeHttpsStarter(AppState& state) : state_(state) {}
    Task<Status> start_https(std::string domain, Language language) override;

    std::vector<std::string> started;
    std::optional<std::string> refuses_with;

private:
    AppState& state_;
};

struct TestState {
    // `login` is who the database is logged in as: its own role for code that loads archives.
    explicit TestState(Login login = Login::cluster);
    TestDatabase database;
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakeApplier> applier;
    std::shared_ptr<FakeHttpsStarter> https_starter;
};

}  // namespace quolix::testing
