/*
 * Assembles the documentation entry of an operation from small parts. response_with, response_list
 * and json_body refer to schemas by component name, and the list, read, create, update and remove
 * builders put the schemas behind those names into `components` beside the responses. That pairing
 * is the rule to keep: a response naming a component needs that component registered too.
 * parameter is the base for path keys, the confirm flag and the call list's query words.
 */
#include "openapi/entry.hpp"

#include "openapi/answers.hpp"
#include "openapi/calls_words.hpp"

namespace quolix::openapi {

Json response_with(std::string_view description, std::string_view component, std::string_view content_type) {
    Json response;
    response["description"] = description;
    response["content"][std::string(content_type)]["schema"] = schema_ref(component);
    return response;
}

Json response_list(std::string_view description, std::string_view component) {
    Json response;
    response["description"] = description;
    response["content"]["application/json"]["schema"] = Json{{"type", "array"}, {"items", schema_ref(component)}};
    return response;
}

Json response_of(std::string_view description, std::string_view content_type) {
    Json response;
    response["description"] = description;
    // The content type maps to an empty object, which names the type without giving a schema.
    // Json::object() is needed for that, as a default Json would be null.
    response["content"][std::string(content_type)] = Json::object();
    return response;
}

Json json_body(std::string_view component) {
    Json body;
    body["content"]["application/json"]["schema"] = schema_ref(component);
    body["required"] = true;
    return body;
}

// For a resource named Group this gives GroupBody, Group, Done_Group and Refusal. describe_done
// receives a copy, so the resource's schema appears twice: under its own name and again inside the
// Done schema.
Components write_components(const Resource& resource) {
    return {{std::string(resource.body_name), resource.body},
            {std::string(resource.name), resource.schema},
            {done_name(resource.name), describe_done(resource.schema)},
            {"Refusal", describe_refusal()}};
}

Json parameter(In in, std::string_view name, std::string_view description, std::string_view example) {
    Json described;
    described["name"] = name;
    described["in"] = in == In::path ? "path" : "query";
    described["description"] = description;
    // OpenAPI demands `required: true` on a path parameter; a query parameter is optional here, so
    // `confirm` can be left out of a request.
    described["required"] = in == In::path;
    described["schema"] = Json{{"type", "string"}};
    described["example"] = example;
    return described;
}

Entry list_entry(std::string summary, std::string_view answer, std::string_view resource_name, Json resource) {
    Entry entry{.summary = std::move(summary)};
    entry.responses.emplace(200, response_list(answer, resource_name));
    entry.components.emplace_back(resource_name, std::move(resource));
    return entry;
}

Entry read_entry(std::string summary, Json key, std::string_view answer, std::string_view resource_name, Json resource,
                 std::string_view missing) {
    Entry entry{.summary = std::move(summary), .parameters = Json::array({std::move(key)})};
    entry.responses.emplace(200, response_with(answer, resource_name));
    entry.responses.emplace(404, response_with(missing, "Refusal"));
    entry.components.emplace_back(resource_name, std::move(resource));
    entry.components.emplace_back("Refusal", describe_refusal());
    return entry;
}

// Without `confirm=yes` the request ends in the 422, so that status covers a missing confirmation
// as well as a removal that is turned down.
Entry remove_entry(std::string summary, Json key, std::string_view missing, std::string_view refused) {
    Entry entry{.summary = std::move(summary), .parameters = Json::array({std::move(key), confirm_parameter()})};
    entry.responses.emplace(200, response_with("Removed.", "Said"));
    entry.responses.emplace(
        400, response_with("`confirm` given twice, a query parameter this does not take, or a body that is not JSON.",
                           "Refusal"));
    entry.responses.emplace(404, response_with(missing, "Refusal"));
    entry.responses.emplace(422, response_with(refused, "Refusal"));
    entry.components = {{"Said", describe_said()}, {"Refusal", describe_refusal()}};
    return entry;
}

// Gives no 404, unlike update_entry: a create has no key in the path that could miss.
Entry create_entry(std::string summary, std::string_view answer, const Resource& resource) {
    Entry entry{.summary = std::move(summary), .request_body = json_body(resource.body_name)};
    entry.responses.emplace(201, response_with(answer, done_name(resource.name)));
    entry.responses.emplace(422, response_with(refused_as_screen, "Refusal"));
    entry.components = write_components(resource);
    return entry;
}

Entry update_entry(std::string summary, Json key, const Resource& resource, std::string_view missing,
                   std::string_view refused) {
    Entry entry{.summary = std::move(summary),
                .parameters = Json::array({std::move(key)}),
                .request_body = json_body(resource.body_name)};
    entry.responses.emplace(200, response_with("Changed.", done_name(resource.name)));
    entry.responses.emplace(404, response_with(missing, "Refusal"));
    // The string_view has to become a std::string before text can be added to it. The last
    // sentence is about the key: a change to group 600 whose body says `number` 601 gets this 422
    // and is not a rename.
    entry.responses.emplace(
        422, response_with(std::string(refused) +
                               "\nNothing of the body is stored then: its fields go in together or not at all.\nAlso a "
                               "body whose key field differs from the path's: a change keeps its key.",
                           "Refusal"));
    entry.components = write_components(resource);
    return entry;
}

Json confirm_parameter() {
    return parameter(In::query, "confirm",
                     "`yes` to remove for good. Anything else removes nothing and answers 422,\nasking to send the request again with `confirm=yes`.",
                     "yes");
}

namespace {

// A query parameter that takes one of the words; any other answers 400.
template <std::size_t N>
Json word_parameter(std::string_view name, std::string_view description, std::string_view example,
                    const std::string_view (&words)[N]) {
    // parameter has already set the schema's type to string; the enum added below narrows it to
    // the listed words.
    Json described = parameter(In::query, name, description, example);
    Json listed = Json::array();
    // The enum comes from the array, but the description is written by hand, so a word added to
    // the array needs adding there too.
    for (std::string_view word : words) listed.push_back(word);
    described["schema"]["enum"] = std::move(listed);
    return described;
}

}  // namespace

// Four optional filters. `since` and `only` carry an enum from the arrays named in
// calls_words.hpp; `filter` and `queue` take free text, so they use parameter directly.
Json calls_query_parameters() {
    return Json::array({
        word_parameter("since", "`today`, `7` (the default), `30` or `all`; any other word answers 400.", "today",
                       calls_since_words),
        word_parameter("only",
                       "`all` (the default), `answered`, `missed`, `abandoned` or `recorded`; any other\nword "
                       "answers 400.",
                       "missed", calls_only_words),
        parameter(In::query, "filter",
                  "A number, a name from the phone book, or an extension, matched anywhere,\nletter for letter: "
                  "`%` and `_` are themselves.",
                  "0711"),
        parameter(In::query, "queue", "A queue's number, for the calls that waited in it.", "81"),
    });
}

}  // namespace quolix::openapi
