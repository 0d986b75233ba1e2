#pragma once
// Schema objects of the API document, built from tables: one row per property with its type,
// format, description, whether it is required and its value in the schema's example. Keys are
// written in the document's order: type, format, description, required, properties, example,
// minimum, maxLength, pattern for a schema; type, items, description for an array; type,
// description, additionalProperties, propertyNames for a map.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quolix::openapi {

using Json = nlohmann::ordered_json;

// Named schema components, in the order an operation registers them; a name may come more than
// once, each time with the same schema.
using Components = std::vector<std::pair<std::string, Json>>;

enum class Kind {
    string,
    boolean,
    integer,
    reference,  // {"$ref": ...} to `component`, nothing beside it
    array_of,   // an array whose items refer to `component`
    strings,    // an array of texts
    text_map,   // an object from key texts to texts
    null_or,    // oneOf: null, or a reference to `component`
};

// One property of an object schema.
struct Field {
    std::string_view name;
    Kind kind = Kind::string;
    std::string_view format = {};       // "int32", "int64"
    std::string_view description = {};  // none when empty
    bool required = false;
    bool nullable = false;              // the type is a list of the base type and "null"
    std::string_view component = {};    // what a reference, an array's items or a null_or refer to
    std::optional<std::int64_t> minimum = std::nullopt;
    std::optional<std::int64_t> max_length = std::nullopt;  // the longest text the API takes
    std::string_view pattern = {};                          // a regular expression every text matches
    Json example = nullptr;             // the property's value in the schema's example; null leaves it out
};

// {"$ref": "#/components/schemas/<name>"}
Json schema_ref(std::string_view name);

// The schema of one property as its row describes it.
Json field_schema(const Field& field);

// An object schema: its description, the properties in the rows' order, the required ones in the
// same order (no list when none is), and an example of every row that gives a value, its keys
// in alphabetical order.
Json object_schema(std::string_view description, std::initializer_list<Field> fields);
Json object_schema(std::string_view description, const std::vector<Field>& fields);

// The value with the keys of every object in it, however deep, in alphabetical order.
Json alphabetical(const Json& value);

}  // namespace quolix::openapi
