/*
 * Builds the schemas of the settings answer from rows of Field. Mail and Report are each described
 * by a function of their own; the outer schema refers to them by component name and copies their
 * finished examples into its own. The parts function hands out the same two schemas under those
 * names, so a name changed in one place and not the other leaves a reference pointing at nothing.
 * No state is kept: each call builds its schemas afresh.
 */
#include "openapi/settings.hpp"

#include "openapi/examples.hpp"

namespace quolix::openapi {
namespace {

// Every property of these answers is a text or a flag that is always there.
Field text(std::string_view name, Json example, std::string_view description = {}) {
    // Kind stays at its default, a string, and nullable stays false. Name and description are
    // views, so what is passed must outlive the row; the callers here pass literals.
    return {.name = name, .description = description, .required = true, .example = std::move(example)};
}

Json describe_mail() {
    return object_schema("The mail server, as far as it can be shown. The password never is.",
                         {
                             text("host", example_mail_host),
                             text("port", "587"),
                             text("username", "pbx"),
                             text("from", example_sender),
                             text("tls", "", "`starttls`, `tls`, `none`, or empty for whatever the port means."),
                             {.name = "configured", .kind = Kind::boolean, .required = true, .example = true},
                         });
}

// The hour is a text like the rest: the example shows "7" in quotes, not a number.
Json describe_report() {
    return object_schema(
        "The report that goes out by itself.",
        {
            text("mail", example_recipient, "Addresses, comma separated."),
            text("when", "daily", "`off`, `daily` or `weekly`."),
            text("hour", "7"),
            text("sent_on", "2026-09-08",
                 "The day the last one went out, or empty. Drawn from the moment a relay\n"
                 "took the message, which is the only moment that means one went out."),
            text("attempted_on", "2026-09-08",
                 "The day one was last due and attempted, or empty. This is the once a\n"
                 "day guard, written before the mail is even offered to a relay. Where\n"
                 "it is a later day than `sent_on`, nothing got out that day and nobody\n"
                 "has the report: that is the state a monitor is here to notice."),
        });
}

}  // namespace

Json describe_settings() {
    // A reference row yields just the `$ref`, so the nested example has to be given by hand.
    // Taking it from the finished inner schema keeps both in step: a new row with an example in
    // the mail table shows up in the Settings example too.
    return object_schema(
        "The installation's switches, by name.",
        {
            text("recording", "none", "`all` or `none`: whether every call is recorded."),
            text("voicemail", "all", "`all` or `none`: whether a caller who reaches nobody can leave a message."),
            text("hold_music", "default", "What a caller waiting in a queue hears; empty is silence."),
            text("closed_announcement", "quolix/closed", "What a caller hears outside the Standard schedule's hours."),
            {.name = "mail",
             .kind = Kind::reference,
             .required = true,
             .component = "Mail",
             .example = describe_mail()["example"]},
            {.name = "report",
             .kind = Kind::reference,
             .required = true,
             .component = "Report",
             .example = describe_report()["example"]},
        });
}

Components describe_settings_parts() { return {{"Mail", describe_mail()}, {"Report", describe_report()}}; }

}  // namespace quolix::openapi
