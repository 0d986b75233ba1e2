#include "support/test_state.hpp"

#include <stdexcept>


namespace quolix::testing {

Task<std::optional<std::string>> FakeApplier::apply_routing(AppState& state) {
    ++applies;
    state.applies.fetch_add(1);
    state.routing_live.store(!apply_fails_with.has_value());
    co_return apply_fails_with;
}

Task<std::optional<std::string>> FakeApplier::reload_registrations(AppState&) {
    ++reloads;
    co_return reload_fails_with;
}

Task<void> FakeApplier::end_ringing(AppState&, std::string extension) {
    rings_ended.push_back(std::move(extension));
    co_return;
}

Task<Status> FakeHttpsStarter::start_https(std::string domain, Language) {
    if (refuses_with) co_return Error::sentence(*refuses_with);
    started.push_back(domain);
    state_.https_status.set(std::move(domain));
    co_return Ok{};
}

TestState::TestState(Login login) : database(Schema::migrated, login) {
    auto db = DbClient::connect(database.conninfo(), 2);
    if (!db) throw std::runtime_error("no database: " + db.error().text());
    state = std::make_shared<AppState>();
    state->db = std::move(*db);
    state->live = std::make_shared<SharedLiveStatus>();
    state->pulse = std::make_shared<Broadcast>(16);
    state->ami_up = std::make_shared<std::atomic<bool>>(false);
    applier = std::make_shared<FakeApplier>();
    state->applier = applier;
    https_starter = std::make_shared<FakeHttpsStarter>(*state);
    state->https_starter = https_starter;
}

}  // namespace quolix::testing
