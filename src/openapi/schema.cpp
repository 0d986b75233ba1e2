#include "openapi/schema.hpp"

namespace quolix::openapi {
namespace {

std::string_view base_type(Kind kind) {
    switch (kind) {
    case Kind::string: return "string";
    case Kind::boolean: return "boolean";
    case Kind::integer: return "integer";
    case Kind::array_of:
    case Kind::strings: return "array";
    case Kind::text_map: return "object";
    case Kind::reference:
    case Kind::null_or: break;
    }
    return "";
}

}  // namespace

Json schema_ref(std::string_view name) { return Json{{"$ref", "#/components/schemas/" + std::string(name)}}; }

Json field_schema(const Field& field) {
    switch (field.kind) {
    case Kind::reference: return schema_ref(field.component);
    case Kind::null_or: return Json{{"oneOf", Json::array({Json{{"type", "null"}}, schema_ref(field.component)})}};
    case Kind::string:
    case Kind::boolean:
    case Kind::integer:
    case Kind::array_of:
    case Kind::strings:
    case Kind::text_map: break;
    }
    Json schema;
    const std::string_view type = base_type(field.kind);
    schema["type"] = field.nullable ? Json::array({type, "null"}) : Json(type);
    if (field.kind == Kind::array_of || field.kind == Kind::strings) {
        schema["items"] = field.kind == Kind::array_of ? schema_ref(field.component) : Json{{"type", "string"}};
        if (!field.description.empty()) schema["description"] = field.description;
        return schema;
    }
    if (!field.format.empty()) schema["format"] = field.format;
    if (!field.description.empty()) schema["description"] = field.description;
    if (field.kind == Kind::text_map) {
        schema["additionalProperties"] = Json{{"type", "string"}};
        schema["propertyNames"] = Json{{"type", "string"}};
    }
    if (field.minimum) schema["minimum"] = *field.minimum;
    if (field.max_length) schema["maxLength"] = *field.max_length;
    if (!field.pattern.empty()) schema["pattern"] = field.pattern;
    return schema;
}

Json object_schema(std::string_view description, std::initializer_list<Field> fields) {
    return object_schema(description, std::vector<Field>(fields));
}

Json object_schema(std::string_view description, const std::vector<Field>& fields) {
    Json required = Json::array();
    Json properties = Json::object();
    Json example = Json::object();
    for (const Field& field : fields) {
        if (field.required) required.push_back(field.name);
        properties[std::string(field.name)] = field_schema(field);
        if (!field.example.is_null()) example[std::string(field.name)] = field.example;
    }
    Json schema;
    schema["type"] = "object";
    schema["description"] = description;
    if (!required.empty()) schema["required"] = std::move(required);
    schema["properties"] = std::move(properties);
    if (!example.empty()) schema["example"] = alphabetical(example);
    return schema;
}

Json alphabetical(const Json& value) {
    // nlohmann::json keeps its objects' keys sorted; the round trip sorts every level at once.
    return Json(nlohmann::json(value));
}

}  // namespace quolix::openapi
