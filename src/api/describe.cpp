/*
 * Builds JSON pieces of an API description; path_parameters cuts a path template at its slashes
 * and hands each braced name to path_parameter.
 */
#include "api/describe.hpp"

#include "core/text.hpp"

namespace quolix::api {

Json property(std::string_view type, std::string_view description) {
    Json described;
    described["type"] = type;
    described["description"] = description;
    return described;
}

Json response(std::string_view description) {
    Json described;
    described["description"] = description;
    return described;
}

Json path_parameter(std::string_view name) {
    Json described;
    described["name"] = name;
    described["in"] = "path";
    described["required"] = true;
    described["schema"] = Json{{"type", "string"}};
    return described;
}

Json path_parameters(std::string_view path) {
    // A template without parameters gives an empty array, not null.
    Json parameters = Json::array();
    for (const std::string& piece : split(path, '/')) {
        // Only a whole piece in braces counts: "/recordings/{call_id}" gives `call_id`, while "{}"
        // and "{id}.csv" give nothing.
        if (piece.size() > 2 && piece.front() == '{' && piece.back() == '}') {
            parameters.push_back(path_parameter(piece.substr(1, piece.size() - 2)));
        }
    }
    return parameters;
}

}  // namespace quolix::api
