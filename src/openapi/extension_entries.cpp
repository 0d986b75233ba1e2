/*
 * Matches an extension operation by its id and builds its entry afresh on each call. The builders
 * declared in entry.hpp give each entry its answers and statuses, while this code supplies the
 * sentences, the key and the schemas. Reading, changing and removing share one path parameter, and
 * adding and changing share one resource, so a correction to either reaches each operation that
 * uses it.
 */
#include "openapi/extension_entries.hpp"

#include "openapi/phones_and_lines.hpp"

namespace quolix::openapi {
namespace {

Json extension_parameter() { return parameter(In::path, "extension", "The number.", "200"); }

Resource extension() {
    return {.name = "Extension",
            .schema = describe_extension(),
            .body_name = "ExtensionBody",
            .body = describe_extension_body()};
}

}  // namespace

std::optional<Entry> extension_entry(std::string_view id) {
    if (id == "list_extensions") {
        return list_entry("Every extension.", "The extensions, by number.", "Extension", describe_extension());
    }
    if (id == "create_extension") {
        Entry entry = create_entry("Add an extension.", "Added. The password is in the sentence, this once.", extension());
        // create_entry takes only a summary, an answer and the resource, so the longer description
        // is set on the finished entry.
        entry.description =
            "The answer's sentence carries the SIP password, once. Two things cannot\n"
            "answer one number, so a number a group, queue or menu already has is\nrefused.";
        return entry;
    }
    if (id == "get_extension") {
        return read_entry("One extension.", extension_parameter(), "The extension.", "Extension", describe_extension(),
                          "No such extension.");
    }
    if (id == "update_extension") {
        return update_entry("Change an extension. Fields left out keep their value.", extension_parameter(), extension(),
                            "No such extension.");
    }
    if (id == "delete_extension") {
        return remove_entry(
            "Remove an extension. Asks to confirm, and refuses while a group, a queue,\na number or a menu still points at it.",
            extension_parameter(), "No such extension.", "Not confirmed, or still in use: the sentence says which.");
    }
    return std::nullopt;
}

}  // namespace quolix::openapi
