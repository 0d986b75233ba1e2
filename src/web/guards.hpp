#pragma once
// The guards in front of the route groups: each reads one credential, answers the request itself
// when it does not hold, and attaches who is calling when it does. Handlers never look at
// credentials; they read what the guard attached.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "web/request.hpp"
#include "web/router.hpp"

namespace quolix::web {

// The person whose session cookie the request carries.
struct SignedIn {
    std::string username;
    bool is_admin = false;
};

// True when the session guard attached a person with administrator rights.
bool signed_in_admin(const Request& request);
// What the routes for administrators answer anyone else, with status 403.
inline constexpr const char* administrators_only = "administrators only";

// The plugin whose bearer token the request carries.
struct Plugin {
    std::string name;
    std::vector<std::string> scopes;
};

// The bearer token of the Authorization header (see bearer_token); a header that is not visible
// ASCII counts as none.
std::optional<std::string> request_bearer_token(const Request& request);

// True when an Authorization header value is the dial plan's login: basic authentication (the
// scheme in any case) as dialplan_login_name with the dial-plan secret as its password.
bool is_dialplan_login(std::string_view authorization, std::string_view secret);

// The dial-plan routes: the request logs in as the dial plan (is_dialplan_login); an Authorization
// header that does not is refused. Until a dial plan that logs in has been made live, by this
// process or one before it (AppState::dialplan_login_live), a request without one may carry the
// secret as earlier dial plans did: in every X-Quolix-Secret header, or else in the query parameter "secret". A query
// that cannot be read (a bad percent escape, bytes that are not UTF-8) is answered 400.
Guard dialplan_secret_guard(std::shared_ptr<AppState> state);
// The web interface: the cookie "quolix_session" must name a live session; attaches SignedIn.
// Refuses 401 "sign in first" without one, and 503 when the database did not answer.
Guard session_guard(std::shared_ptr<AppState> state);
// The plugin routes: a bearer token of an active plugin; attaches Plugin.
Guard plugin_token_guard(std::shared_ptr<AppState> state);
// The guarded /api/v1 operations: a bearer token of an active plugin that was granted the scope
// the request's method and decoded path need; attaches Plugin. Refuses with a JSON Refusal, 401
// for no or an unknown token, 403 for a missing scope and 503 when the database did not answer.
Guard plugin_scope_guard(std::shared_ptr<AppState> state);
// The integration's route: the bearer token must equal the integration secret.
Guard integration_secret_guard(std::shared_ptr<AppState> state);

// The plugin named by the request's bearer token, recording the time of use; none when the
// header is missing or the token unknown or inactive; the database's error when it did not
// answer, which says nothing of the token.
Task<Result<std::optional<Plugin>>> plugin_from_token(std::shared_ptr<AppState> state, const Request& request);

// The check of plugin_scope_guard in three steps, so that a handler can run the look-up as the
// first step of its own database job: the whole request then hands over to the blocking pool
// once. Its answers are the guard's.
class PluginScopeCheck {
public:
    explicit PluginScopeCheck(const Request& request);
    // The refusal of a request that carries no token: there is nothing to look up.
    std::optional<Response> without_token() const;
    // Looks the token up on the job's connection, recording the time of use; true when the plugin
    // was granted the scope and the job may go on.
    bool run(pqxx::connection& connection);
    // After the job: the refusal, or none with the plugin attached to `request`. A look-up the job
    // did not finish (the database did not answer) is answered 503.
    std::optional<Response> admit(Request& request);

private:
    std::optional<std::string> fingerprint_;
    std::string scope_;
    std::optional<std::optional<Plugin>> found_;  // set once the look-up finished
};

// Sets cache-control to "no-cache" on every answer.
void no_cache_layer(Response& response);

// A 400 that names the query parameter a door does not take and those it does (`names`, maybe
// none); none when it takes every one the request has: a misspelt one would be passed over, and
// the answer would be the default's.
std::optional<Response> refuse_unknown_query(const Request& request, const std::vector<std::string>& names);

}  // namespace quolix::web
