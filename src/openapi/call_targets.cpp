/*
 * Maps an operation id to its documentation entry for numbers, ring groups and menus.
 * call_target_entry asks three helpers in turn; each compares the whole id against its own five
 * and returns nothing otherwise. A match goes to a builder from entry.cpp, with schemas obtained
 * from the describe functions. Creates and changes pass a full Resource, since they document a
 * body; lists and reads pass just the name and schema, and removes neither.
 */
#include "openapi/call_targets.hpp"

#include "openapi/call_flow.hpp"
#include "openapi/phones_and_lines.hpp"

namespace quolix::openapi {
namespace {

// A path segment cannot be empty, so the catch all, whose `did` is empty in the list, is addressed
// as `any`.
Json did_parameter() {
    return parameter(In::path, "did", "The number, or `any` for the catch all.", "0711123456");
}
// OpenAPI ties a path parameter to the placeholder of the same name, so `number` here has to match
// the path's template.
Json group_parameter() { return parameter(In::path, "number", "The group's number.", "600"); }
Json menu_parameter() { return parameter(In::path, "number", "The menu's number.", "700"); }

// The create and the change share this bundle, which keeps their body and component names
// identical.
Resource number() {
    return {.name = "Number", .schema = describe_number(), .body_name = "NumberBody", .body = describe_number_body()};
}

Resource group() {
    return {.name = "Group", .schema = describe_group(), .body_name = "GroupBody", .body = describe_group_body()};
}

Resource menu() {
    return {.name = "Menu", .schema = describe_menu(), .body_name = "MenuBody", .body = describe_menu_body()};
}

std::optional<Entry> number_entry(std::string_view id) {
    if (id == "list_numbers") {
        return list_entry("Every number from outside. The catch all is the one with an empty `did`.", "The numbers.",
                          "Number", describe_number());
    }
    if (id == "create_number") return create_entry("Route a number that is not routed yet.", "Routed.", number());
    if (id == "get_number") {
        return read_entry("One number. `any` is the catch all.", did_parameter(), "The number.", "Number",
                          describe_number(), "No such number.");
    }
    if (id == "update_number") {
        return update_entry("Change where a number rings. Fields left out keep their value.", did_parameter(),
                            number(), "No such number.");
    }
    // The refusal text mentions confirmation alone; removing a group or a menu can also be refused
    // because something still points to it.
    if (id == "delete_number") {
        return remove_entry("Remove a number. Asks to confirm.", did_parameter(), "No such number.", "Not confirmed.");
    }
    return std::nullopt;
}

std::optional<Entry> group_entry(std::string_view id) {
    if (id == "list_groups") {
        return list_entry("Every ring group with its members.", "The groups, by number.", "Group", describe_group());
    }
    if (id == "create_group") return create_entry("Add a ring group, with its members if given.", "Added.", group());
    if (id == "get_group") {
        return read_entry("One ring group.", group_parameter(), "The group.", "Group", describe_group(),
                          "No such group.");
    }
    if (id == "update_group") {
        return update_entry("Change a group. Fields left out keep their value; `members` replaces the list.",
                            group_parameter(), group(), "No such group.");
    }
    if (id == "delete_group") {
        return remove_entry("Remove a group. Asks to confirm, and refuses while a number or a menu rings it.",
                            group_parameter(), "No such group.", "Not confirmed, or still in use.");
    }
    return std::nullopt;
}

std::optional<Entry> menu_entry(std::string_view id) {
    if (id == "list_menus") {
        return list_entry("Every menu with its keys.", "The menus, by number.", "Menu", describe_menu());
    }
    if (id == "create_menu") {
        return create_entry("Add a menu, with its keys if given. Until a key does something, the number\n"
                            "answers with what the schedule plays outside its hours, rather than with\n"
                            "this menu's own announcement, and the caller reaches nobody.",
                            "Added.", menu());
    }
    if (id == "get_menu") {
        return read_entry("One menu.", menu_parameter(), "The menu.", "Menu", describe_menu(), "No such menu.");
    }
    if (id == "update_menu") {
        return update_entry("Change a menu. Fields left out keep their value; `choices` replaces the keys.",
                            menu_parameter(), menu(), "No such menu.");
    }
    if (id == "delete_menu") {
        return remove_entry("Remove a menu. Asks to confirm, and refuses while a number or another menu points at it.",
                            menu_parameter(), "No such menu.", "Not confirmed, or still in use.");
    }
    return std::nullopt;
}

}  // namespace

std::optional<Entry> call_target_entry(std::string_view id) {
    // The ids do not overlap, so the order of the helpers does not affect the result. For
    // `get_menu` the first two return nullopt and menu_entry decides.
    if (auto entry = number_entry(id)) return entry;
    if (auto entry = group_entry(id)) return entry;
    // Last in the chain, so its nullopt is also the answer for an id that none of the three knows.
    return menu_entry(id);
}

}  // namespace quolix::openapi
