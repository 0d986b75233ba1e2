#pragma once
// Whether a JSON value has the shape a schema of the API description gives it: the types (a list
// of them included), the required members, the members of an object and the items of an array as
// their schemas say, "$ref" to a component and "oneOf". What it finds wrong is said as a path and
// a reason, none when the value fits.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quolix::api::testing {

using Json = nlohmann::ordered_json;

inline bool has_type(const Json& value, const std::string& type) {
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "array") return value.is_array();
    if (type == "object") return value.is_object();
    if (type == "null") return value.is_null();
    return false;
}

// `document` holds the components a "$ref" names; `where` names the value in what is said.
inline std::optional<std::string> shape_mismatch(const Json& document, const Json& schema, const Json& value,
                                                 const std::string& where = "$") {
    if (schema.contains("$ref")) {
        const std::string ref = schema["$ref"];
        const std::string prefix = "#/components/schemas/";
        if (ref.rfind(prefix, 0) != 0) return where + ": a reference outside the components: " + ref;
        const std::string name = ref.substr(prefix.size());
        if (!document["components"]["schemas"].contains(name)) return where + ": no component " + name;
        return shape_mismatch(document, document["components"]["schemas"][name], value, where);
    }
    if (schema.contains("oneOf")) {
        int fits = 0;
        for (const Json& one : schema["oneOf"]) fits += shape_mismatch(document, one, value, where) ? 0 : 1;
        if (fits != 1) return where + ": fits " + std::to_string(fits) + " of the oneOf schemas: " + value.dump();
        return std::nullopt;
    }
    if (schema.contains("type")) {
        bool fits = false;
        if (schema["type"].is_array()) {
            for (const Json& type : schema["type"]) fits = fits || has_type(value, type);
        } else {
            fits = has_type(value, schema["type"]);
        }
        if (!fits) return where + ": not of type " + schema["type"].dump() + ": " + value.dump();
    }
    if (value.is_object()) {
        for (const Json& name : schema.value("required", Json::array())) {
            if (!value.contains(name.get<std::string>())) return where + ": lacks the required " + name.dump();
        }
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, member] : value.items()) {
            const std::string at = where + "." + name;
            if (properties.contains(name)) {
                if (auto wrong = shape_mismatch(document, properties[name], member, at)) return wrong;
            } else if (schema.contains("additionalProperties")) {
                if (auto wrong = shape_mismatch(document, schema["additionalProperties"], member, at)) return wrong;
            } else if (!properties.empty()) {
                return at + ": a member the schema does not name";
            }
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string at = where + "[" + std::to_string(i) + "]";
            if (auto wrong = shape_mismatch(document, schema["items"], value[i], at)) return wrong;
        }
    }
    return std::nullopt;
}

}  // namespace quolix::api::testing
