// "plugin": registers a plugin, or renews one, with a new token and its scopes.

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/language.hpp"
#include "core/log.hpp"
#include "core/pg_array.hpp"
#include "credentials/tokens.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

constexpr std::array<std::string_view, 6> plugin_scopes = {"read", "act", "listen", "audio", "contribute", "answer"};

// A plugin named again gets the new token and scopes and is active again: its old token stops
// working at once.
constexpr const char* upsert_plugin_sql =
    "INSERT INTO plugins (name, fingerprint, scopes) VALUES ($1, $2, $3::text[]) "
    "ON CONFLICT (name) DO UPDATE SET fingerprint = EXCLUDED.fingerprint, scopes = EXCLUDED.scopes, "
    "is_active = true";

Status check_scopes(const std::vector<std::string>& scopes) {
    for (const auto& scope : scopes) {
        if (std::find(plugin_scopes.begin(), plugin_scopes.end(), scope) == plugin_scopes.end()) {
            return Error::sentence(
                say(verb_language(),
                    "no such scope: {scope}. There are read, act, listen, audio, contribute and answer.",
                    {{"scope", scope}}));
        }
    }
    return Ok{};
}

}  // namespace

Task<Status> run_plugin(const Command& command) {
    const std::vector<std::string>& scopes = command.arguments;
    if (auto checked = check_scopes(scopes); !checked) co_return checked.error();

    auto db = co_await open_verb_database();
    if (!db) co_return db.error();

    const std::string token = generate_token();
    auto stored = co_await (*db)->run([&](pqxx::connection& connection) {
        pqxx::work work(connection);
        work.exec_params(upsert_plugin_sql, command.target, fingerprint_token(token), text_array_literal(scopes));
        work.commit();
    });
    if (!stored) co_return stored.error();

    // The one place the token is shown; the database keeps only its fingerprint.
    print_out(token);
    const Language language = verb_language();
    const std::string may =
        scopes.empty() ? std::string(translate(language, "nothing yet")) : fmt::format("{}", fmt::join(scopes, ", "));
    print_err(say(language, "plugin {name} may {may}; this token is shown only now",
                  {{"name", command.target}, {"may", may}}));
    co_return Ok{};
}

}  // namespace quolix
