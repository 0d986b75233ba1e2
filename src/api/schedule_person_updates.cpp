#include "api/schedule_person_updates.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/bodies.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "api/write_keys.hpp"

namespace quolix::api {
namespace {

// One thing changed by one action: where its key is, the word of its 404, how it is found in the
// snapshot, and the action's arguments from the path key, the body and the thing as it is.
template <class Body, class Thing>
struct OneActionUpdate {
    std::string_view parameter;
    // The body's field that may say the key again, of the same name as the parameter.
    OptionalText Body::*key_field;
    std::string_view kind;
    std::string_view action;
    SnapshotPart part;  // the part the thing is found in, all that is read for it
    // The thing, or its 404 (or the 503 of a list that could not be read) after `said`.
    OrHalt<Thing> (*find)(const Snapshot& snapshot, const std::string& key, std::string_view said);
    // The update's arguments: the fields the body gives, the others kept as stored by the action.
    ActionArguments (*arguments)(const std::string& key, const Body& body);
};

// The body first (a body that cannot be taken reads nothing), then the look-up, the one action
// with the fields the body gives, and the thing read again. No snapshot is held while the action
// runs, and a refusal or a change that is not live is answered without reading again.
template <class Body, class Thing>
Task<web::Response> run_update(const OneActionUpdate<Body, Thing>& update, const web::Request& request, ApiBackend& backend) {
    const std::string key = request.param(update.parameter);
    OrHalt<Body> body = read_json_body<Body>(request);
    if (!body) co_return answer_halt(body.halt());
    if (std::optional<Halt> other = refuse_other_key(key, key, body.value().*update.key_field, update.parameter)) {
        co_return answer_halt(*other);
    }

    OrHalt<Thing> current = update.find(co_await backend.read_snapshot({.parts = {update.part}}), key, {});
    if (!current) co_return answer_halt(current.halt());

    const ActionArguments arguments = update.arguments(key, body.value());
    OrHalt<std::string> said = co_await answer_api_action(backend, request_plugin(request), update.action, arguments);
    if (!said) co_return answer_halt(said.halt());

    OrHalt<Thing> now = update.find(co_await backend.read_snapshot({.parts = {update.part}}), key, said.value());
    if (!now) co_return answer_halt(now.halt());
    co_return answer_done(200, said.value(), to_json(now.value()));
}

const OneActionUpdate<ScheduleBody, Schedule> schedule_update{
    .parameter = "name",
    .key_field = &ScheduleBody::name,
    .kind = kind::schedule,
    .action = "schedule.update",
    .part = SnapshotPart::schedules,
    .find = [](const Snapshot& s, const std::string& key, std::string_view said) {
        return look_up_thing(s, s.schedules, &ScheduleRecord::name, key, schedule_from_record,
                             not_found(kind::schedule, key), said);
    },
    .arguments = [](const std::string& key, const ScheduleBody& body) {
        ActionArguments arguments{{"key", key}};
        name_given(arguments, "hours_from", body.from);
        name_given(arguments, "hours_to", body.to);
        name_given(arguments, "hours_days", body.days);
        name_given(arguments, "closed_announcement", body.closed_announcement);
        name_given(arguments, "closed_target", body.closed_target);
        return arguments;
    },
};

const OneActionUpdate<PersonBody, Person> person_update{
    .parameter = "username",
    .key_field = &PersonBody::username,
    .kind = kind::person,
    .action = "user.update",
    .part = SnapshotPart::people,
    .find = [](const Snapshot& s, const std::string& key, std::string_view said) {
        return look_up_thing(s, s.users, &UserRecord::username, key, person_from_record, not_found(kind::person, key),
                             said);
    },
    .arguments = [](const std::string& key, const PersonBody& body) {
        ActionArguments arguments{{"key", key}};
        name_given(arguments, "user_admin", body.administers);
        name_given(arguments, "user_extension", body.extension);
        return arguments;
    },
};

}  // namespace

Task<web::Response> run_update_schedule(const web::Request& request, ApiBackend& backend) {
    co_return co_await run_update(schedule_update, request, backend);
}

Task<web::Response> run_update_person(const web::Request& request, ApiBackend& backend) {
    co_return co_await run_update(person_update, request, backend);
}

Task<web::Response> update_schedule(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_update_schedule(request, backend);
}

Task<web::Response> update_person(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_update_person(request, backend);
}

}  // namespace quolix::api
