#pragma once
// Golden rows of the operations' entries: one row says everything an operation's entry in the
// document holds, and `expect_entry` compares it, as parsed JSON, with the operation that the
// router's steps describe. The common answers of the served document are not in the rows.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api_routes.hpp"
#include "api/documented_router.hpp"
#include "api/open_routes.hpp"
#include "openapi/head.hpp"

namespace quolix::api::testing {

struct ParameterRow {
    std::string name;
    std::string in;  // "path" (required) or "query" (not required)
    std::string description;
    nlohmann::json example;
    nlohmann::json schema = {{"type", "string"}};
};

// A response's schema: "Extension" refers to the component, "[Extension]" is an array of it, and a
// media type ("text/csv") is that content without a schema.
struct AnswerRow {
    unsigned status;
    std::string description;
    std::string schema;
};

struct EntryRow {
    std::string id;
    std::string tag;
    std::string scope;  // "read", "act" or "audio"
    std::string summary;
    std::string description;  // empty: none
    std::vector<ParameterRow> parameters;
    // Content types with the component each refers to; none: no body. A body is always required.
    std::vector<std::pair<std::string, std::string>> body;
    std::vector<AnswerRow> answers;
    std::string body_description = {};  // empty: none
};

// The 422 of a change: what it refuses, that a refused change stores nothing, and a body whose key
// field names another key than its path.
inline std::string keeps_key(std::string refused) {
    return refused +
           "\nNothing of the body is stored then: its fields go in together or not at all.\nAlso a body whose key "
           "field differs from the path's: a change keeps its key.";
}

// The document the router's steps describe, on the API's own head, before the common answers.
inline Json routed_document() {
    DocumentedRouter api(openapi::describe_api());
    api.merge(add_open_routes());
    api.merge(add_api_routes());
    return api.document();
}

inline nlohmann::json schema_of(const std::string& name) {
    if (!name.empty() && name.front() == '[') {
        return {{"type", "array"}, {"items", schema_of(name.substr(1, name.size() - 2))}};
    }
    return {{"$ref", "#/components/schemas/" + name}};
}

// The operation object the row stands for.
inline nlohmann::json expected_operation(const EntryRow& row) {
    nlohmann::json operation;
    operation["tags"] = {row.tag};
    operation["summary"] = row.summary;
    if (!row.description.empty()) operation["description"] = row.description;
    operation["operationId"] = row.id;
    for (const ParameterRow& parameter : row.parameters) {
        operation["parameters"].push_back({{"name", parameter.name},
                                           {"in", parameter.in},
                                           {"description", parameter.description},
                                           {"required", parameter.in == "path"},
                                           {"schema", parameter.schema},
                                           {"example", parameter.example}});
    }
    if (!row.body.empty()) {
        nlohmann::json body;
        if (!row.body_description.empty()) body["description"] = row.body_description;
        for (const auto& [type, component] : row.body) body["content"][type]["schema"] = schema_of(component);
        body["required"] = true;
        operation["requestBody"] = std::move(body);
    }
    operation["responses"] = nlohmann::json::object();
    for (const AnswerRow& answer : row.answers) {
        nlohmann::json response{{"description", answer.description}};
        if (answer.schema.find('/') != std::string::npos) {
            response["content"][answer.schema] = nlohmann::json::object();
        } else {
            response["content"]["application/json"]["schema"] = schema_of(answer.schema);
        }
        operation["responses"][std::to_string(answer.status)] = std::move(response);
    }
    if (row.scope != "read") operation["security"] = {{{"bearer", {row.scope}}}};
    return operation;
}

// The operation of that id in the document, found at the method and path the route table gives.
inline nlohmann::json described_operation(const Json& document, std::string_view id) {
    for (const RouteRow& route : api_route_table) {
        if (route.id != id) continue;
        std::string method = route.method;
        for (char& c : method) c = static_cast<char>(c - 'A' + 'a');
        return nlohmann::json(document.at("paths").at(route.path).at(method));
    }
    ADD_FAILURE() << id << " is not in the route table";
    return nullptr;
}

inline void expect_entries(const std::vector<EntryRow>& rows) {
    const Json document = routed_document();
    for (const EntryRow& row : rows) {
        const nlohmann::json described = described_operation(document, row.id);
        const nlohmann::json expected = expected_operation(row);
        EXPECT_EQ(described, expected) << row.id << "\n described: " << described.dump(1)
                                       << "\n expected:  " << expected.dump(1);
    }
}

}  // namespace quolix::api::testing
