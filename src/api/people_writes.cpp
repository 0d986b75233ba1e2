#include "api/people_writes.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/api_json.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "api/query_records.hpp"
#include "api/write_keys.hpp"
#include "core/text.hpp"

namespace quolix::api {
namespace {

// The person as the snapshot holds them; else `missing`, or the 503 of people who could not be
// read after what was said so far.
OrHalt<Person> find_person(const Snapshot& snapshot, std::string_view username, const Halt& missing,
                           std::string_view said = {}) {
    return look_up_thing(snapshot, snapshot.users, &UserRecord::username, username, person_from_record, missing,
                         said);
}

// The person the path names as the snapshot holds them, or the 404 that names them.
Task<OrHalt<Person>> person_in_path(const web::Request& request, ApiBackend& backend) {
    const std::string& username = request.param("username");
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<UserRecord>());
    co_return find_person(snapshot, username, not_found(kind::person, username));
}

// A text value of the outcome; one that is missing, or not a text, is the empty text.
std::string outcome_value(const PressResult& outcome, const char* name) {
    const auto found = outcome.values.find(name);
    if (found == outcome.values.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

}  // namespace

Task<web::Response> run_create_person(const web::Request& request, ApiBackend& backend) {
    OrHalt<PersonBody> body = read_json_body<PersonBody>(request);
    if (!body) co_return answer_halt(body.halt());
    const PersonBody& given = body.value();
    const std::string username = given.username.value_or("");

    // Everything is user.add's to judge: the name, a name that is taken, somebody else's extension.
    const ActionArguments arguments{
        {"username", username},
        {"user_admin", given.administers.value_or(false) ? "yes" : "no"},
        {"user_extension", given.extension.value_or("")},
    };
    // Held against removal until the person is read back and answered.
    const KeyedHolds::Hold hold = co_await hold_while_made("user.add", username);
    OrHalt<std::string> said = co_await answer_api_action(backend, request_plugin(request), "user.add", arguments);
    if (!said) co_return answer_halt(said.halt());

    // Found under the name as user.add stored it: looked up as the body wrote it, " anna " would be
    // stored and answered as a failure.
    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<UserRecord>());
    const OrHalt<Person> person =
        find_person(snapshot, argument_text(username), {.status = 422, .sentence = said.value()}, said.value());
    if (!person) co_return answer_halt(person.halt());
    co_return answer_done(201, said.value(), to_json(person.value()));
}

Task<web::Response> run_reset_password(const web::Request& request, ApiBackend& backend) {
    OrHalt<Person> person = co_await person_in_path(request, backend);
    if (!person) co_return answer_halt(person.halt());
    const ActionArguments arguments{{"key", person.value().username}};
    OrHalt<std::string> said =
        co_await answer_api_action(backend, request_plugin(request), "user.password", arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

Task<web::Response> run_pair_phone(const web::Request& request, ApiBackend& backend) {
    OrHalt<Person> person = co_await person_in_path(request, backend);
    if (!person) co_return answer_halt(person.halt());
    // The action itself, not answer_api_action: the token and the setup address are among its
    // values. Pairing changes no routing, so whether the routing was applied is not asked.
    const ActionArguments arguments{{"key", person.value().username}};
    const PressResult outcome = co_await backend.apply_action(request_plugin(request).name, "phone.pair", arguments);
    if (outcome.refused) co_return answer_halt({.status = 422, .sentence = outcome.sentence});
    const Pairing pairing{
        .said = outcome.sentence,
        .token = outcome_value(outcome, "paired_token"),
        .setup_url = outcome_value(outcome, "paired_setup"),
    };
    co_return web::Response::json(201, to_json(pairing));
}

Task<web::Response> run_unpair_phone(const web::Request& request, ApiBackend& backend) {
    std::variant<ConfirmQuery, std::string> query = read_confirm_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);

    OrHalt<Person> person = co_await person_in_path(request, backend);
    if (!person) co_return answer_halt(person.halt());
    // Only a phone of this person: another person's fingerprint in this path unpairs nothing.
    const std::string& fingerprint = request.param("fingerprint");
    const std::vector<Phone>& phones = person.value().phones;
    const bool theirs = std::any_of(phones.begin(), phones.end(),
                                    [&](const Phone& phone) { return phone.fingerprint == fingerprint; });
    if (!theirs) co_return answer_halt(not_found(phone_kind(person.value().username), fingerprint));

    const std::optional<std::string> confirm = std::get<ConfirmQuery>(std::move(query)).confirm;
    if (auto asked = ask_to_confirm(confirm, unpair_question)) co_return answer_halt(*asked);
    const ActionArguments arguments{{"phone", fingerprint}, {"confirm", confirm.value_or("")}};
    OrHalt<std::string> said = co_await answer_api_action(backend, request_plugin(request), "phone.unpair", arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

Task<web::Response> create_person(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_create_person(request, backend);
}

Task<web::Response> reset_password(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_reset_password(request, backend);
}

Task<web::Response> pair_phone(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_pair_phone(request, backend);
}

Task<web::Response> unpair_phone(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_unpair_phone(request, backend);
}

}  // namespace quolix::api
