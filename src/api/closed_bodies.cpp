/*
 * Walks the request body schemas of an API document and closes their object schemas in place.
 * close_request_bodies finds the schemas, and close_schema follows them down through references,
 * properties, items and choices. One set of component names is shared by the whole walk, so a
 * component used by several bodies is handled once. Components are edited where they stand, so a
 * response that refers to the same one sees it closed too.
 */
#include "api/closed_bodies.hpp"

#include <set>
#include <string>

namespace quolix::api {
namespace {

constexpr std::string_view component_prefix = "#/components/schemas/";

// The schema with `additionalProperties: false` put right after its properties.
Json closed(const Json& schema) {
    Json written = Json::object();
    for (const auto& [key, value] : schema.items()) {
        written[key] = value;
        if (key == "properties") written["additionalProperties"] = false;
    }
    return written;
}

void close_schema(Json& document, Json& schema, std::set<std::string>& closed_components) {
    if (!schema.is_object()) return;
    if (schema.contains("$ref")) {
        const std::string reference = schema["$ref"].get<std::string>();
        if (!reference.starts_with(component_prefix)) return;
        const std::string name = reference.substr(component_prefix.size());
        // The name is noted before its schema is entered: a component that refers to itself meets
        // its own name on the way down and stops there, instead of recursing without end.
        if (!closed_components.insert(name).second) return;
        Json& schemas = document["components"]["schemas"];
        if (schemas.contains(name)) close_schema(document, schemas[name], closed_components);
        return;
    }
    if (schema.contains("properties")) {
        for (auto& [name, property] : schema["properties"].items()) close_schema(document, property, closed_components);
        if (!schema.contains("additionalProperties")) schema = closed(schema);
    }
    if (schema.contains("items")) close_schema(document, schema["items"], closed_components);
    for (const char* choice : {"oneOf", "anyOf", "allOf"}) {
        if (!schema.contains(choice)) continue;
        for (Json& option : schema[choice]) close_schema(document, option, closed_components);
    }
}

}  // namespace

void close_request_bodies(Json& document) {
    if (!document.contains("paths")) return;
    std::set<std::string> closed_components;
    for (auto& [path, item] : document["paths"].items()) {
        for (auto& [method, operation] : item.items()) {
            // A path item can hold members other than operations, such as a text or a list; these
            // are passed over.
            if (!operation.is_object() || !operation.contains("requestBody")) continue;
            Json& content = operation["requestBody"]["content"];
            for (auto& [media_type, described] : content.items()) {
                if (described.contains("schema")) close_schema(document, described["schema"], closed_components);
            }
        }
    }
}

}  // namespace quolix::api
