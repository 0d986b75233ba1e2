#pragma once
// The request bodies of the API description said to be closed: the body readers refuse a field
// they do not have, by name, so every object schema a request body is made of carries
// `additionalProperties: false`, and a client generated from the description sends no body the
// server refuses for that.

#include "api/documented_router.hpp"

namespace quolix::api {

// Sets `additionalProperties: false`, right after `properties`, on every object schema with
// properties that an operation's request body is, or refers to however deep (in the components
// too); schemas that already say what else they take (a map of texts) are left as they are.
void close_request_bodies(Json& document);

}  // namespace quolix::api
