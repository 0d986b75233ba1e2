#pragma once
// The 70 operations that need a plugin token, in the order of the route table.

#include <array>
#include <cstddef>

#include "api/documented_router.hpp"

namespace quolix::api {

// One row of the route table: rows of one path follow each other and make one step.
struct RouteRow {
    const char* method;
    const char* path;
    const char* id;
    const char* tag;
    Scope scope;
};

extern const std::array<RouteRow, 70> api_route_table;

DocumentedRouter add_api_routes();

}  // namespace quolix::api
