#include "actions/trunks.hpp"

#include "actions/checks.hpp"
#include "core/slug.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr const char* insert_trunk_sql =
    "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller)\n"
    "VALUES ($1, $2, $3, $4, $5, $6)";

// An empty secret ($6) keeps the stored one.
constexpr const char* update_trunk_sql =
    "UPDATE trunks SET host = $2, username = $3, from_user = $4, outbound_caller = $5,\n"
    "secret = CASE WHEN $6 = '' THEN secret ELSE $6 END\n"
    "WHERE name = $1";

constexpr const char* trunk_state_sql = "SELECT is_active FROM trunks WHERE name = $1 LIMIT 1";
constexpr const char* switch_trunk_sql = "UPDATE trunks SET is_active = $2 WHERE name = $1";

// The database's text for a failed write of a trunk row without its detail lines: the server's
// detail of a rejected row repeats the row's values, and one of them is the provider's secret.
std::string without_detail(std::string error) {
    auto detail = error.find("DETAIL:");
    if (detail != std::string::npos) error.erase(detail);
    return std::string(trim(error));
}

Task<ActionOutcome> add_trunk(ActionContext& c) {
    const auto name = c.args.text("trunk_name");
    const auto host = c.args.text("trunk_host");
    const auto user = c.args.text("trunk_user");
    const auto from_user = c.args.text("trunk_from_user");
    // The secret is taken as sent: blanks are characters of a password too.
    const auto secret = c.args.untrimmed("trunk_secret");
    auto caller = check_caller_number(c.language(), c.args.text("trunk_caller"));
    if (!caller) co_return refused(caller.error());

    if (name.empty() || host.empty() || user.empty() || secret.empty()) {
        co_return c.refuse(
            "A trunk needs a name, a host, a username and a secret. Half a trunk retries forever and rings nobody.");
    }
    if (auto slug = make_slug(name); slug != name) {
        co_return c.refuse(
            "A trunk's name is what the dial plan dials: lower case letters, digits and dashes. {slug} would do.",
            {{"slug", slug}});
    }

    // The name is checked against the extensions and stored under the number space's guard, so an
    // extension of the same number added at the same moment waits and then meets the trunk.
    co_return co_await in_transaction(
        *c.state.db, {Guard::number_space},
        [&, caller = *caller](pqxx::work& work) {
            auto taken = number_taken(work, extension_kind, name);
            if (!taken) return refused(taken.error());
            if (taken->has_value()) {
                return c.refuse(
                    "{name} is already {what}. Asterisk reads trunks and extensions out of one set of tables, so two "
                    "of them under one name is one that does not work.",
                    {{"name", name}, {"what", translate(c.language(), **taken)}});
            }
            work.exec_params(insert_trunk_sql, name, host, user, secret, from_user, caller);
            return c.done("Trunk {name} exists. It carries nothing until a route points at it.", {{"name", name}});
        },
        TakenWording{[&] { return c.refuse("There is already a trunk called {name}.", {{"name", name}}); }});
}

Task<ActionOutcome> update_trunk(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto host = c.args.text("trunk_host");
    const auto user = c.args.text("trunk_user");
    const auto from_user = c.args.text("trunk_from_user");
    const auto secret = c.args.text("trunk_secret");
    auto caller = check_caller_number(c.language(), c.args.text("trunk_caller"));
    if (!caller) co_return refused(caller.error());

    if (host.empty() || user.empty()) co_return c.refuse("A trunk needs a host and a username.");

    auto changed = co_await c.state.db->run([&, caller = *caller](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        auto result = work.exec_params(update_trunk_sql, key, host, user, from_user, caller, secret);
        return static_cast<long long>(result.affected_rows());
    });
    if (!changed) {
        co_return c.refuse("Could not change {key}: {error}",
                           {{"key", key}, {"error", without_detail(changed.error().text())}});
    }
    if (*changed == 0) co_return c.refuse("There is no trunk called {key}.", {{"key", key}});
    co_return c.done("{key} is changed.", {{"key", key}});
}

Task<ActionOutcome> toggle_trunk(ActionContext& c) {
    const auto name = c.args.untrimmed("name");
    // The state is read, the routes checked and the switch written under the emergency routes'
    // guard: two trunks switched off at once are checked one after the other.
    co_return co_await in_transaction(
        *c.state.db, {Guard::emergency_routes},
        [&](pqxx::work& work) {
            auto rows = work.exec_params(trunk_state_sql, name);
            if (rows.empty()) return c.refuse("There is no trunk called {name}.", {{"name", name}});
            const bool on = !rows[0][0].as<bool>();

            // Only the routes whose own trunk this is go; a route that merely falls back to it
            // keeps its own way out.
            if (!on) {
                auto lost = emergency_numbers_lost(
                    work, [&name](const asterisk::DialRoute& route) { return route.trunk_name == name; });
                if (!lost.empty()) {
                    return c.refuse(
                        "{name} stays on: switching it off would leave {numbers} with no way out of this system.",
                        {{"name", name}, {"numbers", join_with_or(c.language(), lost)}});
                }
            }

            work.exec_params(switch_trunk_sql, name, on);
            if (on) return c.done("{name} carries calls again.", {{"name", name}});
            return c.done("{name} is switched off. Nothing goes out over it.", {{"name", name}});
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {name}: {error}", {{"name", name}, {"error", error}});
        });
}

}  // namespace

void add_trunk_actions(ActionTable& table) {
    table["trunk.add"] = add_trunk;
    table["trunk.update"] = update_trunk;
    table["trunk.toggle"] = toggle_trunk;
}

}  // namespace quolix
