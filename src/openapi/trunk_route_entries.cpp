/*
 * Maps the ids of the trunk and route operations to entries made by the general builders, adding
 * just the sentences, the path parameter and the schemas. A trunk is addressed by its name, a
 * route by its dial pattern. No state is kept, and each lookup builds the entry it returns anew.
 */
#include "openapi/trunk_route_entries.hpp"

#include "openapi/phones_and_lines.hpp"

namespace quolix::openapi {
namespace {

Json name_parameter() { return parameter(In::path, "name", "The trunk's name.", "carrier"); }

// A dial pattern is one path segment, raw or percent-encoded: "_0X." and "%5F0X." name one route.
Json pattern_parameter() { return parameter(In::path, "pattern", "The pattern.", "_0X."); }

// The answer's schema and the request's schema travel together, so creating and updating a trunk
// cannot name different ones.
Resource trunk() {
    return {.name = "Trunk", .schema = describe_trunk(), .body_name = "TrunkBody", .body = describe_trunk_body()};
}

Resource route() {
    return {.name = "Route", .schema = describe_route(), .body_name = "RouteBody", .body = describe_route_body()};
}

}  // namespace

// The paired resources go to creating and updating, which send a body. Listing and reading pass
// the answer's schema alone, and removing passes none.
std::optional<Entry> trunk_route_entry(std::string_view id) {
    if (id == "list_trunks") return list_entry("Every trunk.", "The trunks, by name.", "Trunk", describe_trunk());
    if (id == "create_trunk") return create_entry("Add a trunk. It carries nothing until a route points at it.", "Added.", trunk());
    if (id == "get_trunk") {
        return read_entry("One trunk.", name_parameter(), "The trunk.", "Trunk", describe_trunk(), "No such trunk.");
    }
    if (id == "update_trunk") {
        return update_entry("Change a trunk. Fields left out keep their value; a secret left out stays.",
                            name_parameter(), trunk(), "No such trunk.");
    }
    if (id == "delete_trunk") {
        // Two reasons share the one refusal sentence: the confirmation is missing, or a route
        // still uses the trunk. A client has to tell them apart by the answer it gets.
        return remove_entry("Remove a trunk. Asks to confirm, and refuses while a route goes out over it.",
                            name_parameter(), "No such trunk.", "Not confirmed, or still in use.");
    }
    if (id == "list_routes") {
        return list_entry("Every outbound route, in the order they are tried.",
                          "The routes, in the order they are written out.", "Route", describe_route());
    }
    if (id == "create_route") {
        return create_entry("Add a route. Live once the routing is applied, which the press does.", "Added.", route());
    }
    if (id == "get_route") {
        return read_entry("One route, by its pattern.", pattern_parameter(), "The route.", "Route", describe_route(),
                          "No such route.");
    }
    if (id == "update_route") {
        // The pattern is what the path addresses the route by, so a different pattern means a new
        // route and the removal of the old one.
        return update_entry("Change a route. Fields left out keep their value; the pattern cannot change.",
                            pattern_parameter(), route(), "No such route.");
    }
    if (id == "delete_route") {
        return remove_entry("Remove a route. Asks to confirm; the only way out for 110 or 112 stays.",
                            pattern_parameter(), "No such route.",
                            "Not confirmed, or the ambulance would be unreachable.");
    }
    return std::nullopt;
}

}  // namespace quolix::openapi
