#include "api/api_routes.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "api/describe.hpp"
#include "api/handlers.hpp"
#include "api/list_reads.hpp"
#include "api/sound_writes.hpp"
#include "openapi/call_targets.hpp"
#include "openapi/extension_entries.hpp"
#include "openapi/history_entries.hpp"
#include "openapi/installation.hpp"
#include "openapi/queue_entries.hpp"
#include "openapi/schedule_entries.hpp"
#include "openapi/sound_people_entries.hpp"
#include "openapi/trunk_route_entries.hpp"

namespace quolix::api {

const std::array<RouteRow, 70> api_route_table = {{
    {"GET", "/api/v1", "installation", "installation", Scope::read},
    {"GET", "/api/v1/extensions", "list_extensions", "extensions", Scope::read},
    {"POST", "/api/v1/extensions", "create_extension", "extensions", Scope::act},
    {"GET", "/api/v1/extensions/{extension}", "get_extension", "extensions", Scope::read},
    {"PUT", "/api/v1/extensions/{extension}", "update_extension", "extensions", Scope::act},
    {"DELETE", "/api/v1/extensions/{extension}", "delete_extension", "extensions", Scope::act},
    {"GET", "/api/v1/trunks", "list_trunks", "trunks", Scope::read},
    {"POST", "/api/v1/trunks", "create_trunk", "trunks", Scope::act},
    {"GET", "/api/v1/trunks/{name}", "get_trunk", "trunks", Scope::read},
    {"PUT", "/api/v1/trunks/{name}", "update_trunk", "trunks", Scope::act},
    {"DELETE", "/api/v1/trunks/{name}", "delete_trunk", "trunks", Scope::act},
    {"GET", "/api/v1/routes", "list_routes", "routes", Scope::read},
    {"POST", "/api/v1/routes", "create_route", "routes", Scope::act},
    {"GET", "/api/v1/routes/{pattern}", "get_route", "routes", Scope::read},
    {"PUT", "/api/v1/routes/{pattern}", "update_route", "routes", Scope::act},
    {"DELETE", "/api/v1/routes/{pattern}", "delete_route", "routes", Scope::act},
    {"GET", "/api/v1/numbers", "list_numbers", "numbers", Scope::read},
    {"POST", "/api/v1/numbers", "create_number", "numbers", Scope::act},
    {"GET", "/api/v1/numbers/{did}", "get_number", "numbers", Scope::read},
    {"PUT", "/api/v1/numbers/{did}", "update_number", "numbers", Scope::act},
    {"DELETE", "/api/v1/numbers/{did}", "delete_number", "numbers", Scope::act},
    {"GET", "/api/v1/groups", "list_groups", "groups", Scope::read},
    {"POST", "/api/v1/groups", "create_group", "groups", Scope::act},
    {"GET", "/api/v1/groups/{number}", "get_group", "groups", Scope::read},
    {"PUT", "/api/v1/groups/{number}", "update_group", "groups", Scope::act},
    {"DELETE", "/api/v1/groups/{number}", "delete_group", "groups", Scope::act},
    {"GET", "/api/v1/queues", "list_queues", "queues", Scope::read},
    {"POST", "/api/v1/queues", "create_queue", "queues", Scope::act},
    {"GET", "/api/v1/queues/{number}", "get_queue", "queues", Scope::read},
    {"PUT", "/api/v1/queues/{number}", "update_queue", "queues", Scope::act},
    {"DELETE", "/api/v1/queues/{number}", "delete_queue", "queues", Scope::act},
    {"POST", "/api/v1/queues/{number}/agents", "add_agent", "queues", Scope::act},
    {"PUT", "/api/v1/queues/{number}/agents/{extension}", "set_agent", "queues", Scope::act},
    {"DELETE", "/api/v1/queues/{number}/agents/{extension}", "remove_agent", "queues", Scope::act},
    {"GET", "/api/v1/sounds", "list_sounds", "sounds", Scope::read},
    {"POST", "/api/v1/sounds", "upload_sound", "sounds", Scope::act},
    {"DELETE", "/api/v1/sounds/{name}", "delete_sound", "sounds", Scope::act},
    {"GET", "/api/v1/menus", "list_menus", "menus", Scope::read},
    {"POST", "/api/v1/menus", "create_menu", "menus", Scope::act},
    {"GET", "/api/v1/menus/{number}", "get_menu", "menus", Scope::read},
    {"PUT", "/api/v1/menus/{number}", "update_menu", "menus", Scope::act},
    {"DELETE", "/api/v1/menus/{number}", "delete_menu", "menus", Scope::act},
    {"GET", "/api/v1/schedules", "list_schedules", "schedules", Scope::read},
    {"POST", "/api/v1/schedules", "create_schedule", "schedules", Scope::act},
    {"GET", "/api/v1/schedules/{name}", "get_schedule", "schedules", Scope::read},
    {"PUT", "/api/v1/schedules/{name}", "update_schedule", "schedules", Scope::act},
    {"DELETE", "/api/v1/schedules/{name}", "delete_schedule", "schedules", Scope::act},
    {"GET", "/api/v1/holidays", "list_holidays", "holidays", Scope::read},
    {"POST", "/api/v1/holidays", "create_holiday", "holidays", Scope::act},
    {"GET", "/api/v1/holidays/{name}", "get_holiday", "holidays", Scope::read},
    {"PUT", "/api/v1/holidays/{name}", "update_holiday", "holidays", Scope::act},
    {"DELETE", "/api/v1/holidays/{name}", "delete_holiday", "holidays", Scope::act},
    {"GET", "/api/v1/people", "list_people", "people", Scope::read},
    {"POST", "/api/v1/people", "create_person", "people", Scope::act},
    {"GET", "/api/v1/people/{username}", "get_person", "people", Scope::read},
    {"PUT", "/api/v1/people/{username}", "update_person", "people", Scope::act},
    {"DELETE", "/api/v1/people/{username}", "delete_person", "people", Scope::act},
    {"POST", "/api/v1/people/{username}/password", "reset_password", "people", Scope::act},
    {"POST", "/api/v1/people/{username}/pair", "pair_phone", "people", Scope::act},
    {"DELETE", "/api/v1/people/{username}/phones/{fingerprint}", "unpair_phone", "people", Scope::act},
    {"GET", "/api/v1/calls", "list_calls", "calls", Scope::read},
    {"GET", "/api/v1/calls.csv", "calls_csv", "calls", Scope::read},
    {"GET", "/api/v1/recordings/{call_id}", "recording", "calls", Scope::audio},
    {"GET", "/api/v1/messages", "list_messages", "messages", Scope::read},
    {"DELETE", "/api/v1/messages/{extension}/{id}", "delete_message", "messages", Scope::act},
    {"GET", "/api/v1/messages/{extension}/{id}/audio", "message_wav", "messages", Scope::audio},
    {"POST", "/api/v1/messages/{extension}/{id}/forward", "forward_message", "messages", Scope::act},
    {"GET", "/api/v1/settings", "get_settings", "settings", Scope::read},
    {"PUT", "/api/v1/settings", "set_settings", "settings", Scope::act},
    {"GET", "/api/v1/board", "board", "queues", Scope::read},
}};

namespace {

// The operation of one row with its handler. Every routed operation has one: a row without it is
// a mistake of this build.
Operation route_operation(const RouteRow& row) {
    Operation operation{.method = row.method, .id = row.id, .tag = row.tag, .scope = row.scope};
    operation.parameters = path_parameters(row.path);
    std::optional<ApiHandler> handler = built_handler(row.id);
    if (!handler) throw std::logic_error(operation.id + " is routed without its handler");
    operation.handler = std::move(*handler);
    // A list, the installation's counts and the board check the token in their own read.
    const std::string_view id = row.id;
    operation.checks_token = list_read_handler(id).has_value() || id == "installation" || id == "board";
    if (std::string_view(row.id) == "upload_sound") {
        operation.body_limit = sound_upload_limit;
        operation.too_large = sound_upload_too_large;
    }
    return operation;
}

// The entries whose summary, body and answers are written, by operation id, in table order.
std::optional<openapi::Entry> written_entry(std::string_view id) {
    if (id == "installation") return openapi::installation_entry();
    if (auto entry = openapi::extension_entry(id)) return entry;
    if (auto entry = openapi::trunk_route_entry(id)) return entry;
    if (auto entry = openapi::call_target_entry(id)) return entry;
    if (auto entry = openapi::queue_entry(id)) return entry;
    if (auto entry = openapi::schedule_entry(id)) return entry;
    if (auto entry = openapi::sound_entry(id)) return entry;
    if (auto entry = openapi::people_entry(id)) return entry;
    if (auto entry = openapi::call_entry(id)) return entry;
    if (auto entry = openapi::message_entry(id)) return entry;
    if (id == "set_settings") return openapi::set_settings_entry();
    return std::nullopt;
}

// The names of the parameters of this place ("path" or "query"), in order.
std::vector<std::string> parameter_names(const Json& parameters, std::string_view in) {
    std::vector<std::string> names;
    for (const Json& parameter : parameters) {
        if (parameter.at("in") == in) names.push_back(parameter.at("name"));
    }
    return names;
}

// Puts the entry's parameters on the operation. They must describe the path's placeholders, in the
// path's order and before any of the query, or the document would describe another path than
// the one routed.
void describe_parameters(Operation& operation, Json parameters) {
    if (parameters.empty()) return;
    bool query_seen = false;
    for (const Json& parameter : parameters) {
        const bool in_path = parameter.at("in") == "path";
        if (in_path && query_seen) {
            throw std::logic_error(operation.id + " describes a path parameter after the query's");
        }
        query_seen = query_seen || !in_path;
    }
    if (parameter_names(parameters, "path") != parameter_names(operation.parameters, "path")) {
        throw std::logic_error(operation.id + " describes other path parameters than its path has");
    }
    operation.parameters = std::move(parameters);
}

// Puts the written entry of the operation on it and its components on the step.
void describe_entry(Operation& operation, Step& step) {
    std::optional<openapi::Entry> entry = written_entry(operation.id);
    // Every routed operation is described: one without its entry is a mistake of this build.
    if (!entry) throw std::logic_error(operation.id + " is routed without its entry in the description");
    operation.summary = std::move(entry->summary);
    operation.description = std::move(entry->description);
    describe_parameters(operation, std::move(entry->parameters));
    operation.request_body = std::move(entry->request_body);
    operation.responses = std::move(entry->responses);
    for (auto& component : entry->components) step.schemas.push_back(std::move(component));
}

}  // namespace

DocumentedRouter add_api_routes() {
    DocumentedRouter guarded;
    std::size_t at = 0;
    while (at < api_route_table.size()) {
        Step step{.path = api_route_table[at].path};
        for (; at < api_route_table.size() && step.path == api_route_table[at].path; ++at) {
            Operation operation = route_operation(api_route_table[at]);
            describe_entry(operation, step);
            step.operations.push_back(std::move(operation));
        }
        guarded.step(std::move(step));
    }
    return guarded;
}

}  // namespace quolix::api
