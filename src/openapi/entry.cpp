#include "openapi/entry.hpp"

namespace quolix::openapi {

Json response_with(std::string_view description, std::string_view component, std::string_view content_type) {
    Json response;
    response["description"] = description;
    response["content"][std::string(content_type)]["schema"] = schema_ref(component);
    return response;
}

Json json_body(std::string_view component) {
    Json body;
    body["content"]["application/json"]["schema"] = schema_ref(component);
    body["required"] = true;
    return body;
}

}  // namespace quolix::openapi
