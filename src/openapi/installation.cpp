/*
 * Describes the installation's own two operations: reading what it is and changing its settings.
 * Each entry function states the answers, then has a describe function append the schemas those
 * answers and bodies name to the entry's components. Small field helpers keep the counts and the
 * optional body members uniform. Schemas refer to each other by component name, so a name used in
 * a field or response has to match the one registered for it.
 */
#include "openapi/installation.hpp"

#include "openapi/answers.hpp"
#include "openapi/examples.hpp"
#include "openapi/settings.hpp"

namespace quolix::openapi {
namespace {

// One of the counts of configured things: never below 0, and no format of its own.
Field how_many(std::string_view name, std::int64_t example, std::string_view description = {}) {
    // Leaves the format out and sets the minimum to 0, so a count of nothing, like the example's 0
    // messages, is valid.
    return {.name = name,
            .kind = Kind::integer,
            .description = description,
            .required = true,
            .minimum = 0,
            .example = example};
}

Json describe_counts() {
    return object_schema("How many of each thing there is.",
                         {
                             how_many("extensions", 12),
                             how_many("trunks", 1),
                             how_many("routes", 3),
                             how_many("numbers", 2),
                             how_many("groups", 1),
                             how_many("queues", 1),
                             how_many("menus", 1),
                             how_many("schedules", 1),
                             how_many("holidays", 4),
                             how_many("sounds", 2),
                             how_many("people", 3),
                             how_many("messages", 0, "Messages waiting in the mailboxes."),
                         });
}

// `counts` refers to the Counts component, which describe_installation registers beside this
// schema. Its example is read from the example of the Counts schema itself, so changing a number
// in describe_counts changes it here too.
Json describe_installation_answer() {
    return object_schema(
        "What this installation is.",
        {
            {.name = "version", .description = "What this build calls itself.", .required = true, .example = "2026.9.1"},
            {.name = "sip_domain",
             .description = "What phones register against.",
             .required = true,
             .example = example_sip_domain},
            {.name = "public_url",
             .description = "Where a phone reaches this system.",
             .required = true,
             .example = example_public_url},
            {.name = "asterisk",
             .kind = Kind::boolean,
             .description = "Whether Asterisk is on the line, as `/health` says.",
             .required = true,
             .example = true},
            {.name = "counts",
             .kind = Kind::reference,
             .required = true,
             .component = "Counts",
             .example = describe_counts()["example"]},
        });
}

// A property of a body that may be left out or be null.
Field optional_text(std::string_view name, Json example = nullptr, std::string_view description = {}) {
    // Leaves `required` unset, so the member may be missing, and allows null as well. Without an
    // example given, the example is null.
    return {.name = name, .description = description, .nullable = true, .example = std::move(example)};
}

// A whole number of a body that may be left out or be null, and is never below `least`.
Field optional_number(std::string_view name, Json example, std::int64_t least, std::string_view description = {}) {
    // Sets only the lower bound; an upper one is added afterwards by with_most, as for `port` and
    // `hour`.
    return {.name = name,
            .kind = Kind::integer,
            .format = "int32",
            .description = description,
            .nullable = true,
            .minimum = least,
            .example = std::move(example)};
}

// The body's schema with the most its number `name` may be, as the action reading it keeps it.
Json with_most(Json schema, const std::string& name, std::int64_t most) {
    // `name` has to be a property the schema already has. Indexing an unknown one would add a
    // property that holds nothing but a maximum.
    schema["properties"][name]["maximum"] = most;
    return schema;
}

// No member is required, so a body naming one setting fits, and so does an empty one. `mail` and
// `report` may each be null or an object of the named component, which describe_settings_body
// registers.
Json describe_settings_body_schema() {
    return object_schema("Which settings to change. Each one given is set; the rest stay.",
                         {
                             optional_text("recording", "all", "`all` or `none`."),
                             optional_text("voicemail", nullptr, "`all` or `none`."),
                             optional_text("hold_music", "default"),
                             optional_text("closed_announcement", nullptr, "A sound by reference, `quolix/<name>`."),
                             {.name = "mail", .kind = Kind::null_or, .component = "MailBody"},
                             {.name = "report", .kind = Kind::null_or, .component = "ReportBody"},
                         });
}

// The need for `host` and `from` is told in the sentence only, since the helpers mark no member as
// required. The password's example is all asterisks, so sending the example back keeps the stored
// password.
Json describe_mail_body() {
    // The port ends up between 1, from optional_number, and 65535, the highest a TCP port can be.
    return with_most(object_schema("The mail server to set. `host` and `from` are needed; a password left\nout, or sent as "
                                   "asterisks only, stays.",
                         {
                             optional_text("host", example_mail_host),
                             optional_number("port", 587, 1),
                             optional_text("username", "pbx"),
                             optional_text("password", example_password),
                             optional_text("from", example_sender),
                             optional_text("tls", nullptr, "`starttls`, `tls`, `none`, or empty."),
                         }),
                     "port", 65535);
}

// The hour ends up between 0 and 23: 0 is midnight and allowed, 24 is above the maximum.
Json describe_report_body() {
    return with_most(object_schema("The report to set.",
                                   {
                                       optional_text("mail", example_recipient),
                                       optional_text("when", "daily", "`off`, `daily` or `weekly`."),
                                       optional_number("hour", 7, 0, "0 to 23."),
                                   }),
                     "hour", 23);
}

}  // namespace

// Appends to the caller's list and leaves what is already in it.
void describe_installation(Components& components) {
    components.emplace_back("Installation", describe_installation_answer());
    components.emplace_back("Counts", describe_counts());
    components.emplace_back("Refusal", describe_refusal());
    components.emplace_back("Refusal", describe_refusal());
}

// Gathers what a change of settings names: first the body with its two nested objects, then the
// settings as they are read, then the answer to the change and the refusal.
void describe_settings_body(Components& components) {
    components.emplace_back("SettingsBody", describe_settings_body_schema());
    components.emplace_back("MailBody", describe_mail_body());
    components.emplace_back("ReportBody", describe_report_body());
    components.emplace_back("Settings", describe_settings());
    for (auto& part : describe_settings_parts()) components.push_back(std::move(part));
    // The component's name comes from done_name, while set_settings_entry writes it out as
    // `Done_Settings`; the two have to stay equal for the reference to resolve.
    components.emplace_back(done_name("Settings"), describe_done(describe_settings()));
    for (auto& part : describe_settings_parts()) components.push_back(std::move(part));
    components.emplace_back("Refusal", describe_refusal());
}

// States the token's refusals itself: 401 when the token is missing or unknown, 403 when it is
// known but lacks `read`. There is no body and no parameter.
Entry installation_entry() {
    Entry entry{.summary = "The installation: version, SIP domain, and how much of everything."};
    entry.responses.emplace(200, response_with("The installation.", "Installation"));
    entry.responses.emplace(401, response_with("No token, or an unknown one.", "Refusal"));
    entry.responses.emplace(403, response_with("The token was not granted read.", "Refusal"));
    describe_installation(entry.components);
    return entry;
}

// Built by hand because update_entry wants a key and a 404, and the settings are one thing that is
// always there.
Entry set_settings_entry() {
    Entry entry{.summary = "Change settings. Each one in the body is checked as the screen checks it,\n"
                           "then all are stored together; what the body leaves out stays as it is.",
                .request_body = json_body("SettingsBody")};
    entry.responses.emplace(200, response_with("Changed.", "Done_Settings"));
    // All or nothing: a body with a valid `recording` and a report `hour` of 24 is refused, and
    // the recording setting stays as it was.
    entry.responses.emplace(422, response_with("One of them was refused, with the sentence; none of them is stored.",
                                               "Refusal"));
    // Has to register each component named above: SettingsBody, Done_Settings and Refusal.
    describe_settings_body(entry.components);
    return entry;
}

}  // namespace quolix::openapi
