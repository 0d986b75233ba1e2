#include "web/app_events.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "credentials/tokens.hpp"
#include "web/app_screens.hpp"
#include "web/bodies.hpp"
#include "web/guards.hpp"
#include "web/phone_book_search.hpp"
#include "web/sip_account.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;

constexpr const char* touch_token_sql =
    "UPDATE app_tokens SET last_seen_at = now()\n"
    "             WHERE fingerprint = $1\n"
    "             RETURNING user_id";
constexpr const char* person_sql = "SELECT username, is_admin FROM users WHERE id = $1";
constexpr const char* line_of_person_sql = "SELECT extension, secret, display_name FROM endpoints WHERE user_id = $1";

// The person a paired app belongs to.
struct PairedPerson {
    long long user_id = 0;
    std::string username;
    bool is_admin = false;
};

// One request as the events read it.
struct AppEvent {
    std::string name;
    json payload;
    Language language = Language::english;
    std::optional<PairedPerson> person;
};

// The token of "Bearer <token>"; an empty rest is no token.
std::optional<std::string> app_token(const Request& request) {
    std::optional<std::string> token = request_bearer_token(request);
    if (token && token->empty()) return std::nullopt;
    return token;
}

// The person of the token, noting that the app was seen now. A token the system does not know,
// a person gone since, or a database that did not answer: not paired.
Task<std::optional<PairedPerson>> find_paired_person(DbClient& db, const std::string& token) {
    auto found = co_await db.run(
        [fingerprint = fingerprint_token(token)](pqxx::connection& connection) -> std::optional<PairedPerson> {
            pqxx::nontransaction work(connection);
            const pqxx::result tokens = work.exec_params(touch_token_sql, fingerprint);
            if (tokens.size() != 1) return std::nullopt;
            const long long user_id = tokens[0]["user_id"].as<long long>();
            const pqxx::result people = work.exec_params(person_sql, user_id);
            if (people.size() != 1) return std::nullopt;
            return PairedPerson{user_id, people[0]["username"].as<std::string>(), people[0]["is_admin"].as<bool>()};
        });
    if (!found) co_return std::nullopt;
    co_return *found;
}

// The installation's name; a paired app also learns whether its person administers it.
Response hello(const AppState& state, const AppEvent& event) {
    json answer = {{"workspace", true}, {"name", state.current_sip_domain()}, {"chat", false}};
    if (event.person) {
        answer["section"] = event.person->is_admin ? json(translate(event.language, "Administration")) : json(nullptr);
    }
    return Response::json(200, answer);
}

// The person's SIP line: only when exactly one extension is theirs.
Task<Response> provision(AppState& state, const PairedPerson& person) {
    auto line = co_await state.db->run(
        [user_id = person.user_id, place = current_sip_place(state)](pqxx::connection& connection) -> json {
            pqxx::nontransaction work(connection);
            const pqxx::result rows = work.exec_params(line_of_person_sql, user_id);
            if (rows.size() != 1) return nullptr;
            return read_phone_line(rows[0], place);
        });
    co_return Response::json(200, json{{"line", line ? std::move(*line) : json(nullptr)}});
}

Task<Response> search(AppState& state, const AppEvent& event) {
    std::string query;
    if (event.payload.is_object()) {
        auto found = event.payload.find("query");
        if (found != event.payload.end() && found->is_string()) query = found->get<std::string>();
    }
    json results = co_await search_phone_book(*state.db, query);
    co_return Response::json(200, json{{"results", std::move(results)}});
}

// The events of a paired app, by their exact names; another name is answered with an empty object.
Task<Response> answer_paired(AppState& state, const AppEvent& event) {
    const PairedPerson& person = *event.person;
    if (event.name == "hello") co_return hello(state, event);
    if (event.name == "provision") co_return co_await provision(state, person);
    if (event.name == "contacts.search") co_return co_await search(state, event);
    const AppPerson who{person.username, person.is_admin};
    if (event.name == "call") co_return co_await answer_call_card(state, event.payload, event.language);
    if (event.name == "section") co_return co_await answer_section(state, who, event.language);
    if (event.name == "action") co_return co_await answer_app_action(state, who, event.payload, event.language);
    co_return Response::json(200, json::object());
}

}  // namespace

Handler receive_app_event(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        auto body = json_body(request);
        if (!body) co_return body.rejection().response();

        AppEvent event;
        event.language = request_language(request);
        if (body->is_object()) {
            auto name = body->find("event");
            if (name != body->end() && name->is_string()) event.name = name->get<std::string>();
            auto payload = body->find("payload");
            if (payload != body->end()) event.payload = std::move(*payload);
        }
        if (auto token = app_token(request)) event.person = co_await find_paired_person(*state->db, *token);

        if (!event.person) {
            if (event.name == "hello") co_return hello(*state, event);
            co_return Response::text(401, "unpaired");
        }
        co_return co_await answer_paired(*state, event);
    };
}

}  // namespace quolix::web
