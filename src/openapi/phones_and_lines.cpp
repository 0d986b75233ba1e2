#include "openapi/phones_and_lines.hpp"

#include "openapi/examples.hpp"
#include "openapi/paired.hpp"

#include "core/value_limits.hpp"

namespace quolix::openapi {
namespace {

const std::vector<PairedField>& extension_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "extension",
         .resource = Side{.description = "The number dialled, digits.", .example = "200"},
         .body = Side{.description = "Digits. Needed to create; on a change the path's own, or left out.",
                      .example = "200"},
         .max_length = longest_dial_pattern},
        {.name = "display_name",
         .resource = Side{.description = "What the phone shows.", .example = "Front desk"},
         .body = Side{.description = "At most 79 bytes: an umlaut takes two.", .example = "From the API"},
         .max_length = longest_display_name},
        {.name = "registered",
         .kind = Kind::boolean,
         .resource = Side{.description = "Whether a phone is registered as it right now.", .example = true},
         .body = std::nullopt},
        {.name = "woken",
         .kind = Kind::boolean,
         .resource =
             Side{.description = "Whether it is woken before it rings, for a phone that sleeps.", .example = true},
         .body = Side{.description = "Whether it is woken before it rings."}},
        {.name = "recording",
         .resource =
             Side{.description =
                      "Whether its calls are recorded: empty follows the installation, `all`\nalways, `none` never.",
                  .example = ""},
         .body = Side{.description = "Empty, `all` or `none`."}},
        {.name = "mail",
         .resource = Side{.description = "Where a message left for it is mailed. Empty is nowhere.", .example = ""},
         .body = Side{.description = "A mail address, or empty."}},
        {.name = "caller",
         .resource = Side{.description = "The number shown outside when it dials out, digits. Empty is the\nroute's.",
                          .example = ""},
         .body = Side{.description = "Digits, or empty for the route's number."}},
    };
    return fields;
}

const std::vector<PairedField>& person_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "username",
         .resource = Side{.example = "anna"},
         .body = Side{.description = "Letters, digits, dots, dashes and underscores.", .example = "anna"}},
        {.name = "administers",
         .kind = Kind::boolean,
         .resource = Side{.description = "Whether they may change the phone system.", .example = true},
         .body = Side{.example = false}},
        {.name = "extension",
         .resource = Side{.description = "The extension that is theirs, if one is.", .example = "200"},
         .body = Side{.description = "Their extension, or empty for none.", .example = "200"},
         .nullable = true},
        {.name = "phones",
         .kind = Kind::array_of,
         .resource = Side{.example = Json::array()},
         .body = std::nullopt,
         .component = "Phone"},
    };
    return fields;
}

const std::vector<PairedField>& trunk_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "name",
         .resource = Side{.example = "carrier"},
         .body = Side{.example = "carrier"},
         .max_length = longest_trunk_name},
        {.name = "host",
         .resource = Side{.example = example_provider_host},
         .body = Side{.description = "A name or an address, a port after a colon if it needs one.",
                      .example = example_provider_host},
         .max_length = longest_host,
         .pattern = host_pattern},
        {.name = "username",
         .resource = Side{.example = "1234567e0"},
         .body = Side{.example = "1234567e0"},
         .max_length = longest_sip_user,
         .pattern = sip_user_pattern},
        // The provider's password is written, never read back.
        {.name = "secret",
         .resource = std::nullopt,
         .body = Side{.description =
                          "The password with the provider. Never read back; left out on a\nchange, or sent as asterisks "
                          "only, it stays as it is. A new trunk\nrefuses asterisks only.",
                      .example = example_provider_secret},
         .max_length = longest_trunk_secret},
        {.name = "from_user",
         .resource =
             Side{.description =
                      "What goes in the From header, when the provider wants something\nother than the username.",
                  .example = ""},
         .max_length = longest_sip_user,
         .pattern = sip_user_pattern},
        {.name = "caller",
         .resource =
             Side{.description = "The number shown outside on calls over this trunk.", .example = "0711123456"}},
        {.name = "registers",
         .kind = Kind::boolean,
         .resource = Side{.description = "Whether this system registers with the provider.", .example = true},
         .body = std::nullopt},
        {.name = "active",
         .kind = Kind::boolean,
         .resource =
             Side{.description =
                      "Whether calls go out over it. Never off while it is the only way out\nfor an emergency number.",
                  .example = true}},
    };
    return fields;
}

const std::vector<PairedField>& route_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "pattern",
         .resource = Side{.description = "Asterisk's pattern: `_0X.` is anything starting with 0.", .example = "_0X."},
         .body = Side{.description = "Asterisk's pattern, or leave it to `shape`."},
         .max_length = longest_dial_pattern,
         .pattern = dial_pattern_characters},
        {.name = "shape",
         .resource = std::nullopt,
         .body =
             Side{
                 .description =
                     "One of the ordinary shapes instead of a pattern: `outside` (`_0X.`),\n`international` (`_00X.`), "
                     "`emergency` (`_11[02]`).",
                 .example = "outside"}},
        {.name = "trunk", .resource = Side{.example = "carrier"}, .body = Side{.example = "carrier"}},
        {.name = "fallbacks",
         .kind = Kind::strings,
         .resource =
             Side{.description = "Tried in this order when the trunk is down or refuses.", .example = Json::array()},
         .body = Side{.description = "Up to two trunks tried after the first."}},
        {.name = "caller",
         .resource = Side{.description = "The number shown outside; empty is the trunk's.", .example = ""}},
        {.name = "position",
         .kind = Kind::integer,
         .resource =
             Side{.description =
                      "Where the route stands among the routes: they are tried from the lowest\nposition up, and the "
                      "first whose pattern matches carries the call.",
                  .example = 100}},
        {.name = "strip",
         .kind = Kind::integer,
         .resource = Side{.description = "Digits taken off the front before the number leaves.", .example = 0},
         .body = Side{.description = "0 to 9."}},
        {.name = "prepend",
         .resource = Side{.description = "Digits put in front of what is left.", .example = ""},
         .body = Side{.description = "Digits, a plus in front allowed."}},
        {.name = "note", .resource = Side{.example = ""}, .body = std::nullopt},
        {.name = "active",
         .kind = Kind::boolean,
         .resource =
             Side{.description = "Never off while it is the only way out for an emergency number.", .example = true}},
    };
    return fields;
}

const std::vector<PairedField>& number_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "did",
         .resource = Side{.description =
                              "The number as the provider sends it. Empty is the catch all, which on\na path is `any`.",
                          .example = "0711123456"},
         .body = Side{.example = "0711123456"},
         .max_length = longest_dial_pattern,
         .pattern = dial_pattern_characters},
        {.name = "target",
         .resource = Side{.description = "What it rings: an extension, group, queue or menu.", .example = "200"},
         .body = Side{.example = "200"}},
        {.name = "announcement",
         .resource =
             Side{.description = "What a caller hears outside the hours; empty is the schedule's own.", .example = ""}},
        {.name = "priority",
         .kind = Kind::integer,
         .resource = Side{.description = "Served before lower numbers in the same queue, 0 to 10.", .example = 1}},
        {.name = "schedule", .resource = Side{.description = "The schedule it keeps, by name.", .example = "Standard"}},
        {.name = "active", .kind = Kind::boolean, .resource = Side{.example = true}},
    };
    return fields;
}

}  // namespace

Json describe_extension() { return resource_schema("One phone.", extension_fields()); }

Json describe_extension_body() {
    // The body puts `woken` last, after what an extension is made of.
    return body_schema("What an extension is made of or changed to. On a change, a field left\nout keeps its value.",
                       extension_fields(), {"extension", "display_name", "recording", "mail", "caller", "woken"});
}

Json describe_person() { return resource_schema("Somebody who may sign in.", person_fields()); }

Json describe_person_body() {
    return body_schema(
        "What a person is made of. A create needs a username; the password is\ngenerated and in the answer's sentence, once.",
        person_fields());
}

void describe_phone(Components& components) {
    components.emplace_back(
        "Phone", object_schema("One paired phone.",
                               {
                                   {.name = "fingerprint",
                                    .description = "The token's fingerprint, which is what unpairs it.",
                                    .required = true,
                                    .example = example_fingerprint},
                                   {.name = "label", .required = true, .example = "paired from the screen"},
                                   {.name = "last_seen", .nullable = true, .example = "2026-09-08 09:12"},
                               }));
}

Json describe_trunk() { return resource_schema("One connection to a provider.", trunk_fields()); }

Json describe_trunk_body() {
    return body_schema("What a trunk is made of. A create needs name, host, username and secret.", trunk_fields());
}

Json describe_route() {
    return resource_schema("One outbound route: which dialled numbers go out over which trunk.", route_fields());
}

Json describe_route_body() {
    return body_schema("What a route is made of. A create needs a pattern or a shape, and a trunk.", route_fields());
}

Json describe_number() { return resource_schema("One number arriving from outside, and what it rings.", number_fields()); }

Json describe_number_body() {
    return body_schema("What a number is made of. A create needs a target; an empty or missing\n`did` is the catch all.",
                       number_fields());
}

}  // namespace quolix::openapi
