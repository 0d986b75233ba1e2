#include "web/guards.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/dialplan_secret.hpp"
#include "core/pg_array.hpp"
#include "core/prepared.hpp"
#include "core/text.hpp"
#include "credentials/tokens.hpp"
#include "web/dialplan_refusals.hpp"
#include "web/refusal.hpp"
#include "web/scopes.hpp"
#include "web/session_cookie.hpp"

namespace quolix::web {
namespace {

constexpr const char* session_sql =
    "SELECT u.id, u.username, u.is_admin\n"
    "             FROM sessions s JOIN users u ON u.id = s.user_id\n"
    "             WHERE s.fingerprint = $1 AND s.expires_at > now()";

// The token check is a read; whether the plugin's last use is to be stamped comes with it.
constexpr const char* plugin_sql =
    "SELECT name, scopes,\n"
    "last_seen_at IS NULL OR last_seen_at < now() - interval '1 minute' AS stamp_due\n"
    "FROM plugins WHERE fingerprint = $1 AND is_active";

// The last use is stamped at most once a minute: a plugin that asks many times a second would
// otherwise cost a durable commit per request. The condition is checked again under the row's
// lock, so two requests at once stamp it once.
constexpr const char* plugin_seen_sql =
    "UPDATE plugins SET last_seen_at = now()\n"
    "WHERE name = $1 AND (last_seen_at IS NULL OR last_seen_at < now() - interval '1 minute')";

Response refuse(std::string text) { return Response::text(401, std::move(text)); }

// A token check the database did not answer: the token may well be good, so it is no 401.
constexpr std::string_view token_unchecked =
    "The token could not be checked just now: the database did not answer. Ask again in a moment.";

// The same for a session cookie.
constexpr std::string_view session_unchecked =
    "The session could not be checked just now: the database did not answer. Ask again in a moment.";

// What a scope lets a plugin do, as the refusal of a missing scope says it.
std::string_view scope_phrase(std::string_view scope) {
    if (scope == "act") return "change anything";
    if (scope == "audio") return "fetch audio";
    return "read";
}

constexpr std::string_view no_known_token =
    "No token, or not one this system knows. Send a plugin token as Authorization: Bearer.";

// The active plugin of the token's fingerprint, its last use stamped when due.
std::optional<Plugin> read_plugin(pqxx::connection& connection, const std::string& fingerprint) {
    pqxx::nontransaction work(connection);
    pqxx::result rows = exec_prepared_sql(work, plugin_sql, fingerprint);
    if (rows.empty()) return std::nullopt;
    Plugin plugin{rows[0]["name"].as<std::string>(), read_text_array(rows[0]["scopes"])};
    if (rows[0]["stamp_due"].as<bool>()) work.exec_params0(plugin_seen_sql, plugin.name);
    return plugin;
}

bool granted(const Plugin& plugin, const std::string& scope) {
    return std::find(plugin.scopes.begin(), plugin.scopes.end(), scope) != plugin.scopes.end();
}

}  // namespace

bool signed_in_admin(const Request& request) {
    const SignedIn* who = request.attached<SignedIn>();
    return who != nullptr && who->is_admin;
}

std::optional<Response> refuse_unknown_query(const Request& request, const std::vector<std::string>& names) {
    const std::optional<std::string> unknown = first_unknown_query_name(request, names);
    if (!unknown) return std::nullopt;
    if (names.empty()) {
        return Response::text(400, fmt::format("{} takes no query parameter, not {}", request.path(), shown_text(*unknown)));
    }
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
    return Response::text(400, fmt::format("{} takes no query parameter {}; it takes {}", request.path(),
                                           shown_text(*unknown), listed));
}

std::optional<std::string> request_bearer_token(const Request& request) {
    auto header = request.header("authorization");
    if (header && !is_visible_ascii(*header)) header.reset();
    return bearer_token(header);
}

bool is_dialplan_login(std::string_view authorization, std::string_view secret) {
    return check_dialplan_login(authorization, secret) == DialplanLogin::ours;
}

Guard dialplan_secret_guard(std::shared_ptr<AppState> state) {
    auto said = std::make_shared<DialplanRefusalLog>();
    return [state, said](Request& request) -> Task<std::optional<Response>> {
        // A query that cannot be read as names and texts is a request that cannot be taken.
        const std::string& target = request.target();
        if (const std::size_t question = target.find('?'); question != std::string::npos) {
            if (auto why = unreadable_name_values(std::string_view(target).substr(question + 1)))
                co_return Response::text(400, "Failed to deserialize query string: " + *why);
        }
        // Every refusal is said in the log with its cause: the caller in the dial plan hears
        // nothing of it.
        auto refused = [&said](DialplanRefusal why) {
            said->say(why);
            return refuse("no");
        };
        // An empty dial-plan secret refuses every request: constant_time_eq never matches it. The
        // dial plan logs in with its name and the secret (basic authentication).
        if (const std::optional<std::string> header = request.header("authorization")) {
            switch (check_dialplan_login(*header, state->dialplan_secret)) {
            case DialplanLogin::ours:
                co_return std::nullopt;
            case DialplanLogin::wrong_secret:
                co_return refused(DialplanRefusal::wrong_secret);
            case DialplanLogin::unknown:
                co_return refused(DialplanRefusal::unknown_login);
            }
        }
        // Dial plans written by earlier versions sent the secret in a header of their own, once
        // for each time the channel set it, or in the query; they stay in Asterisk until the next
        // apply, and once a dial plan that logs in has been made live neither is taken.
        if (state->dialplan_login_live.load()) co_return refused(DialplanRefusal::no_login);
        const std::vector<std::string> lines = request.headers().get_all(dialplan_secret_header);
        if (!lines.empty()) {
            const bool all_match = std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return constant_time_eq(line, state->dialplan_secret);
            });
            if (all_match) co_return std::nullopt;
            co_return refused(DialplanRefusal::wrong_older_secret);
        }
        const std::optional<std::string> query_secret = request.query("secret");
        if (constant_time_eq(query_secret.value_or(""), state->dialplan_secret)) co_return std::nullopt;
        co_return refused(query_secret ? DialplanRefusal::wrong_older_secret : DialplanRefusal::no_secret);
    };
}

Guard integration_secret_guard(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<std::optional<Response>> {
        if (constant_time_eq(request_bearer_token(request).value_or(""), state->integration_secret)) {
            co_return std::nullopt;
        }
        co_return refuse("no");
    };
}

Guard session_guard(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<std::optional<Response>> {
        auto cookie = request.cookie(session_cookie_name);
        if (!cookie) co_return refuse("sign in first");
        auto found = co_await state->db->run(
            [fingerprint = fingerprint_token(*cookie)](pqxx::connection& connection) -> std::optional<SignedIn> {
                pqxx::nontransaction work(connection);
                pqxx::result rows = exec_prepared_sql(work, session_sql, fingerprint);
                if (rows.empty()) return std::nullopt;
                return SignedIn{rows[0]["username"].as<std::string>(), rows[0]["is_admin"].as<bool>()};
            });
        // A database that did not answer says nothing of the session: signing in again would not
        // help, and the person may well be signed in.
        if (!found) co_return Response::text(503, std::string(session_unchecked));
        if (!*found) co_return refuse("sign in first");
        request.attach(**found);
        co_return std::nullopt;
    };
}

Task<Result<std::optional<Plugin>>> plugin_from_token(std::shared_ptr<AppState> state, const Request& request) {
    auto token = request_bearer_token(request);
    if (!token) co_return std::optional<Plugin>();
    auto found = co_await state->db->run([fingerprint = fingerprint_token(*token)](pqxx::connection& connection) {
        return read_plugin(connection, fingerprint);
    });
    co_return found;
}

Guard plugin_token_guard(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<std::optional<Response>> {
        auto plugin = co_await plugin_from_token(state, request);
        if (!plugin) co_return Response::text(503, std::string(token_unchecked));
        if (!*plugin) co_return refuse("no");
        request.attach(std::move(**plugin));
        co_return std::nullopt;
    };
}

// The decoded path, as the router matched it: an escaped letter cannot lower the scope.
PluginScopeCheck::PluginScopeCheck(const Request& request) : scope_(required_scope(request.method(), request.path())) {
    if (auto token = request_bearer_token(request)) fingerprint_ = fingerprint_token(*token);
}

std::optional<Response> PluginScopeCheck::without_token() const {
    if (fingerprint_) return std::nullopt;
    return refusal_answer({401, std::string(no_known_token)});
}

bool PluginScopeCheck::run(pqxx::connection& connection) {
    if (!fingerprint_) return false;
    found_ = read_plugin(connection, *fingerprint_);
    return *found_ && granted(**found_, scope_);
}

std::optional<Response> PluginScopeCheck::admit(Request& request) {
    if (!fingerprint_) return without_token();
    if (!found_) return refusal_answer({503, std::string(token_unchecked)});
    if (!*found_) return refusal_answer({401, std::string(no_known_token)});
    Plugin& plugin = **found_;
    if (!granted(plugin, scope_)) {
        return refusal_answer({403, fmt::format("This plugin was not granted {}, so it may not {}. Grant it with "
                                                "quolix plugin {} {}.",
                                                scope_, scope_phrase(scope_), plugin.name, scope_)});
    }
    request.attach(std::move(plugin));
    return std::nullopt;
}

Guard plugin_scope_guard(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<std::optional<Response>> {
        PluginScopeCheck check(request);
        if (auto refused = check.without_token()) co_return refused;
        // A database that did not answer leaves the look-up unfinished, which admit answers 503.
        static_cast<void>(co_await state->db->run([&check](pqxx::connection& connection) { check.run(connection); }));
        co_return check.admit(request);
    };
}

void no_cache_layer(Response& response) { response.with_header("cache-control", "no-cache"); }

}  // namespace quolix::web
