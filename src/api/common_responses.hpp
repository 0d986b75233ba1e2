#pragma once
// The answers every token-guarded operation can give, filled into the finished API document:
// no token or an unknown one (401), a token without the scope (403), a body that is not the
// JSON the operation takes or a query parameter it does not take (400), and for a write, stored
// but not taken by Asterisk (202).

#include <string_view>

#include "api/documented_router.hpp"

namespace quolix::api {

// A response with the description whose JSON content refers to the Refusal component.
Json refusal_response(std::string_view description);

// Adds the common answers to every GET, HEAD, POST, PUT and DELETE operation outside the paths
// that need no token; an answer an operation declares itself stays as it is. The answers of each
// touched operation stay in ascending order of their status.
void add_common_responses(Json& document);

}  // namespace quolix::api
