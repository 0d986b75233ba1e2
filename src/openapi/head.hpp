#pragma once
// The head of the API document: the information block with the introduction integrators read
// first, the document-wide requirement of a token with read, the fifteen tags and the one
// security scheme, "bearer".

#include <string_view>

#include "openapi/schema.hpp"

namespace quolix::openapi {

// The OpenAPI version every document states.
inline constexpr std::string_view openapi_version = "3.1.0";

// A fresh document holding the head alone: no paths, and components holding nothing but the
// security scheme. Its keys are in the order openapi, info, paths, components, security, tags.
Json describe_api();

// The Markdown introduction of the information block (English only).
std::string_view api_introduction();

// Marks a document as taking plugin tokens: no licence is stated, and the security schemes hold
// "bearer" (an HTTP bearer scheme for plugin tokens), replacing one of that name.
struct PluginTokenScheme {
    void modify(Json& document) const;
};

}  // namespace quolix::openapi
