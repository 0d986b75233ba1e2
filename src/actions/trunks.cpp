#include "actions/trunks.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/transaction.hpp"
#include "actions/whole_change.hpp"
#include "asterisk/dial_patterns.hpp"
#include "core/slug.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The trunk as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_trunk_sql =
    "SELECT host AS trunk_host, username AS trunk_user, from_user AS trunk_from_user, outbound_caller AS trunk_caller\n"
    "FROM trunks WHERE name = $1";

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
// The trunk's own row without its switch, the secret included: what it is set to, to tell whether
// a change changed it. Only ever compared, never shown.
constexpr const char* trunk_settings_image_sql = "SELECT (to_jsonb(t) - 'is_active')::text FROM trunks t WHERE name = $1 FOR UPDATE";

// The database's text for a failed write of a trunk row without its detail lines: the server's
// detail of a rejected row repeats the row's values, and one of them is the provider's secret.
std::string without_detail(std::string error) {
    auto detail = error.find("DETAIL:");
    if (detail != std::string::npos) error.erase(detail);
    return std::string(trim(error));
}

// The host and the user names as Asterisk writes them into SIP addresses, and the secret no
// longer than Asterisk keeps it; the first refusal. The refusal never repeats the secret.
std::optional<ActionOutcome> check_sip_parts(const ActionContext& c, const std::string& host, const std::string& user,
                                             const std::string& from_user, const std::string& secret) {
    if (auto checked = check_trunk_host(c.language(), host); !checked) return refused(checked.error());
    if (auto checked = check_length(c.language(), trunk_secret_field, secret); !checked) {
        return refused(checked.error());
    }
    if (auto checked = check_sip_user(c.language(), username_field, user); !checked) return refused(checked.error());
    if (auto checked = check_sip_user(c.language(), from_user_field, from_user); !checked) {
        return refused(checked.error());
    }
    return std::nullopt;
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
    if (is_shown_secret(secret)) {
        co_return c.refuse("{mask} is how a secret is shown, not the secret: give the password the provider gave you.",
                           {{"mask", secret}});
    }
    if (auto slug = make_slug(name); slug != name) {
        co_return c.refuse(
            "A trunk's name is what the dial plan dials: lower case letters, digits and dashes. {slug} would do.",
            {{"slug", slug}});
    }
    if (auto length = check_length(c.language(), trunk_name_field, name); !length) co_return refused(length.error());
    if (auto refusal = check_sip_parts(c, host, user, from_user, secret)) co_return *refusal;
    const std::optional<bool> active = wanted_switch(c.args, "trunk_active");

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
            ActionOutcome made = c.done("Trunk {name} exists. It carries nothing until a route points at it.",
                                        {{"name", name}});
            // A new trunk is on; one asked for off is stored off in the same transaction. No route
            // goes out over it yet, so nothing loses its way out.
            if (active == false) {
                work.exec_params(switch_trunk_sql, name, false);
                made.sentence += ' ';
                made.sentence += c.say("{name} is switched off. Nothing goes out over it.", {{"name", name}});
            }
            return made;
        },
        TakenWording{[&] { return c.refuse("There is already a trunk called {name}.", {{"name", name}}); }});
}

// Whether every trunk of the route's chain that is on is this one.
bool is_last_trunk_on(const asterisk::DialRoute& route, const std::string& name) {
    auto chain = asterisk::trunk_chain(route);
    return std::all_of(chain.begin(), chain.end(), [&name](const std::string& trunk) { return trunk == name; });
}

// The answer to switching a trunk off: for every route that went out over it first, where its
// calls go now, or that nothing goes out for it.
ActionOutcome trunk_switched_off(const ActionContext& c, const std::string& name,
                           const std::vector<asterisk::DialRoute>& before, const asterisk::OutboundRoutes& after) {
    std::string words;
    for (const auto& route : before) {
        if (route.trunk_name != name) continue;
        auto now = std::find_if(after.live.begin(), after.live.end(),
                                [&route](const asterisk::DialRoute& live) { return live.pattern == route.pattern; });
        words += ' ';
        if (now != after.live.end()) {
            words += c.say("{pattern} goes out over {trunk} now.",
                           {{"pattern", route.pattern}, {"trunk", now->trunk_name}});
        } else {
            words += c.say("Nothing goes out for {pattern}: none of its trunks is on.", {{"pattern", route.pattern}});
        }
    }
    if (words.empty()) return c.done("{name} is switched off. Nothing goes out over it.", {{"name", name}});
    ActionOutcome outcome = c.done("{name} is switched off.", {{"name", name}});
    outcome.sentence += words;
    return outcome;
}

// Switches the trunk `name` on or off in `work`, under the emergency routes' guard: switching
// off is refused when it would leave an emergency number with no way out. The sentence of the
// switch, or the refusal; none when it already was so.
std::variant<std::optional<std::string>, ActionOutcome> switch_trunk(const ActionContext& c, pqxx::work& work,
                                                                     const std::string& name, bool on) {
    auto rows = work.exec_params(trunk_state_sql, name);
    if (rows.empty()) return c.refuse("There is no trunk called {name}.", {{"name", name}});
    if (rows[0][0].as<bool>() == on) return std::optional<std::string>();

    // A route loses its way out only when this is the last of its trunks that is on; one that has
    // another trunk on goes out over that one.
    std::vector<asterisk::DialRoute> before;
    if (!on) {
        auto lost = emergency_numbers_lost(work, [&name](const asterisk::DialRoute& route) { return is_last_trunk_on(route, name); });
        if (!lost.empty()) {
            return c.refuse("{name} stays on: switching it off would leave {numbers} with no way out of this system.",
                            {{"name", name}, {"numbers", join_with_or(c.language(), lost)}});
        }
        before = asterisk::read_live_routes(work);
    }

    work.exec_params(switch_trunk_sql, name, on);
    if (on) return std::optional<std::string>(c.say("{name} carries calls again.", {{"name", name}}));
    return std::optional<std::string>(trunk_switched_off(c, name, before, asterisk::read_outbound_routes(work)).sentence);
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
            auto switched = switch_trunk(c, work, name, !rows[0][0].as<bool>());
            if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&switched)) return std::move(*refusal);
            return ActionOutcome::done(std::get<std::optional<std::string>>(switched).value_or(std::string()));
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {name}: {error}", {{"name", name}, {"error", error}});
        });
}

Task<ActionOutcome> update_trunk(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto host = c.args.text("trunk_host");
    const auto user = c.args.text("trunk_user");
    const auto from_user = c.args.text("trunk_from_user");
    // Taken as sent, as when adding: a trimmed secret would differ from the provider's. Empty, or
    // only the asterisks it is shown as, the stored one stays.
    auto secret = c.args.untrimmed("trunk_secret");
    if (is_shown_secret(secret)) secret.clear();
    auto caller = check_caller_number(c.language(), c.args.text("trunk_caller"));
    if (!caller) co_return refused(caller.error());

    if (host.empty() || user.empty()) co_return c.refuse("A trunk needs a host and a username.");
    if (auto refusal = check_sip_parts(c, host, user, from_user, secret)) co_return *refusal;
    // The switch a change names is stored with its settings, in one transaction and under the
    // emergency routes' guard: a trunk that may not go off keeps its settings too.
    const std::optional<bool> active = wanted_switch(c.args, "trunk_active");

    co_return co_await in_transaction(
        *c.state.db, {Guard::emergency_routes},
        [&, caller = *caller](pqxx::work& work) {
            const std::string before = read_image(work, trunk_settings_image_sql, key);
            if (work.exec_params(update_trunk_sql, key, host, user, from_user, caller, secret).affected_rows() == 0) {
                return c.refuse("There is no trunk called {key}.", {{"key", key}});
            }
            ChangeTold told;
            told.add_if(read_image(work, trunk_settings_image_sql, key) != before,
                        c.say("{key} is changed.", {{"key", key}}));
            if (active) {
                auto switched = switch_trunk(c, work, key, *active);
                if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&switched)) return std::move(*refusal);
                if (auto said = std::get<std::optional<std::string>>(switched)) told.add(std::move(*said));
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", without_detail(error)}});
        });
}

}  // namespace

void add_trunk_actions(ActionTable& table) {
    table["trunk.add"] = {add_trunk,
                          {"trunk_name", "trunk_host", "trunk_user", "trunk_secret", "trunk_from_user", "trunk_caller",
                           "trunk_active"}};
    // The switch is not read with the stored trunk: left out, it stays as it is.
    table["trunk.update"] = {named_over_stored(stored_trunk_sql, update_trunk),
                             {"key", "trunk_host", "trunk_user", "trunk_secret", "trunk_from_user", "trunk_caller",
                              "trunk_active"}};
    table["trunk.toggle"] = {toggle_trunk, {"name"}};
}

}  // namespace quolix
