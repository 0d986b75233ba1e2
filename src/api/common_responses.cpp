#include "api/common_responses.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/describe.hpp"
#include "api/open_routes.hpp"

namespace quolix::api {
namespace {

constexpr std::string_view no_token = "No token, or one this system does not know.";
constexpr std::string_view no_scope = "The token is known and has not been given the scope this needs.";
constexpr std::string_view bad_body =
    "The body is not the JSON this expects, or the query names a parameter this does not take.";
constexpr std::string_view bad_query = "The query names a parameter this does not take.";
constexpr std::string_view unasked_body =
    "This takes no body: one that names a field is refused, naming it. Send nothing, or `{}`.";
constexpr std::string_view unread =
    "The database did not give a part of the configuration this reads; the sentence names it. Nothing is "
    "answered as missing or empty for that: ask again once the database answers.";
constexpr std::string_view not_taken =
    "Stored, and Asterisk has not taken it up yet: the row is written, and the service applies it again by "
    "itself as soon as Asterisk answers and takes it. `refused` is false and the sentence says what went wrong.";

// The paths of the operations that need no token, learnt from their own registration on a router
// of their own, which is dropped again.
std::set<std::string> open_paths() {
    const Json open = add_open_routes().document();
    std::set<std::string> paths;
    for (const auto& [path, item] : open["paths"].items()) paths.insert(path);
    return paths;
}

// The answers with their keys in ascending order of the status text.
void sort_answers(Json& responses) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : responses.items()) keys.push_back(key);
    if (std::is_sorted(keys.begin(), keys.end())) return;
    std::sort(keys.begin(), keys.end());
    Json sorted = Json::object();
    for (const std::string& key : keys) sorted[key] = std::move(responses[key]);
    responses = std::move(sorted);
}

void add_to(Json& operation, bool write) {
    Json& responses = operation["responses"];
    if (responses.is_null()) responses = Json::object();
    auto add = [&responses](const char* status, std::string_view description) {
        if (!responses.contains(status)) responses[status] = refusal_response(description);
    };
    add("401", no_token);
    add("403", no_scope);
    // A write without a body of its own refuses one that says something: 400 for a body that is
    // not JSON, 422 for one that names a field.
    if (operation.contains("requestBody") || write) add("400", bad_body);
    // Every operation refuses a query parameter it does not describe.
    add("400", bad_query);
    if (write && !operation.contains("requestBody")) add("422", unasked_body);
    if (write) add("202", not_taken);
    add("503", unread);
    sort_answers(responses);
}

}  // namespace

Json refusal_response(std::string_view description) { return response_with(description, "Refusal"); }

void add_common_responses(Json& document) {
    if (!document.contains("paths")) return;
    const std::set<std::string> open = open_paths();
    for (auto& [path, item] : document["paths"].items()) {
        if (open.contains(path)) continue;
        for (const char* method : {"get", "head", "post", "put", "delete"}) {
            if (!item.contains(method)) continue;
            const std::string_view name = method;
            add_to(item[method], name == "post" || name == "put" || name == "delete");
        }
    }
}

}  // namespace quolix::api
