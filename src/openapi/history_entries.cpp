/*
 * Builds the entries for the call history, recordings, voicemail, reading the settings and the
 * wallboard. Two lookups match an operation's id and call the builder for it, which makes a fresh
 * entry by value. Plain lists go through list_entry; the others are put together by hand because
 * their parameters or statuses differ from the shared shapes. A response or body refers to a
 * schema only by name, so each hand-made entry also has to register the components it names.
 */
#include "openapi/history_entries.hpp"

#include "openapi/answers.hpp"
#include "openapi/calls.hpp"
#include "openapi/settings.hpp"

namespace quolix::openapi {
namespace {

// Starts from the four choices shared with the CSV and adds `limit`, which only the list takes.
// The 200 answer is one Calls object, holding the calls and the numbers over them, so list_entry
// with its plain array does not fit.
Entry list_calls() {
    Entry entry{.summary = "The call history, with the same choices the Calls screen has.",
                .parameters = calls_query_parameters()};
    // parameter makes a string parameter with a text example, so both are overwritten below: the
    // schema becomes an integer from 1 to 200 and the example the number 50 instead of the text
    // "50".
    Json limit = parameter(In::query, "limit", "How many of the newest calls are listed, from 1 to 200 (the default).", "50");
    limit["schema"] = Json{{"type", "integer"}, {"minimum", 1}, {"maximum", 200}};
    limit["example"] = 50;
    // Goes last, after `since`, `only`, `filter` and `queue`.
    entry.parameters.push_back(std::move(limit));
    entry.responses.emplace(200, response_with("The calls, newest first, and the numbers over them.", "Calls"));
    entry.responses.emplace(400, response_with("A `limit` that is no whole number from 1 to 200, a `since` or `only`\n"
                                               "that is none of its words, a choice given twice, or a query parameter\n"
                                               "this does not take.",
                                               "Refusal"));
    entry.components.emplace_back("Calls", describe_calls_answer());
    entry.components.emplace_back("Refusal", describe_refusal());
    // Adds the schemas of describe_calls beside Calls, moving each one into the entry rather than
    // copying it.
    for (auto& nested : describe_calls()) entry.components.push_back(std::move(nested));
    return entry;
}

// Leaves `limit` out, so sending one counts as a query parameter this operation does not take. The
// summary's "two hundred" repeats the maximum that list_calls sets; the two have to change
// together.
Entry calls_csv() {
    Entry entry{.summary = "Every call that matches, as a file. The same choices as the list, all\n"
                           "of them rather than the newest two hundred.",
                .parameters = calls_query_parameters()};
    entry.responses.emplace(200, response_of("One line per call.", "text/csv"));
    entry.responses.emplace(400, response_with("A `since` or `only` that is none of its words, a choice given twice,\n"
                                               "or a query parameter this does not take.",
                                               "Refusal"));
    entry.components = {{"Refusal", describe_refusal()}};
    return entry;
}

// Why an audio read is answered 503: nothing of the audio was sent, and asking again helps.
constexpr std::string_view download_not_begun =
    "This client, or this token, has as many downloads under way as it may: nothing\nof the audio was sent. Ask "
    "again after the seconds that `Retry-After` gives.";
// One 503 stands for two causes here, a silent database and too many downloads. Only the second
// comes with `Retry-After`, so the text does not promise that header in general.
constexpr std::string_view recording_not_begun =
    "The database did not answer, or this client, or this token, has as many\ndownloads under way as it may "
    "(the answer then gives `Retry-After`): nothing\nof the audio was sent. Ask again.";

// Keeps three failures apart: 404 when no recording of the call is known, 410 when it is known but
// its audio is gone, and 503 when asking again may help. The audio itself has no schema, so
// Refusal is the only component to register.
Entry recording() {
    Entry entry{.summary = "The audio of a call, where it was recorded.",
                .parameters = Json::array(
                    {parameter(In::path, "call_id", "The call id, from the call's `recording`.", "1757315520.12")})};
    entry.responses.emplace(200, response_of("The recording.", "audio/wav"));
    entry.responses.emplace(404, response_with("No recording of that call.", "Refusal"));
    entry.responses.emplace(410, response_with("Written down, but the audio is no longer on disk.", "Refusal"));
    entry.responses.emplace(503, response_with(recording_not_begun, "Refusal"));
    entry.components = {{"Refusal", describe_refusal()}};
    return entry;
}

// A whole number of the messages and the wallboard.
Field wide(std::string_view name, std::int64_t example, std::string_view description = {}) {
    // Designated initialisers have to follow the order in which Field declares its members, here
    // and in the field lists below; a member left out keeps its default.
    return {.name = name,
            .kind = Kind::integer,
            .format = "int64",
            .description = description,
            .required = true,
            .example = example};
}

// The numbers of phones are given as text, so an example such as 0711998877 keeps its leading
// zero; only `seconds` is a number.
Json describe_message() {
    return object_schema("One message waiting in a mailbox.",
                         {
                             {.name = "extension", .description = "Whose mailbox.", .required = true, .example = "200"},
                             {.name = "id",
                              .description = "Asterisk's name for it, `msg0000` and on.",
                              .required = true,
                              .example = "msg0000"},
                             {.name = "caller", .required = true, .example = "0711998877"},
                             // As Asterisk writes it: the day of the month padded to two places.
                             {.name = "left_at",
                              .description = "When, as Asterisk wrote it.",
                              .required = true,
                              .example = "Mon Sep  8 09:12:00 AM CEST 2026"},
                             wide("seconds", 34),
                         });
}

Json describe_forward_body() {
    return object_schema("Whose mailbox a copy goes to.",
                         {{.name = "to", .description = "An extension.", .required = true, .example = "201"}});
}

// `answered` and `in_time` belong together: with the example's values the level is 47 of 52, about
// 90 percent, answered within `service_seconds`, here 20. That last field is written out because
// wide would give it the format int64.
Json describe_board() {
    return object_schema(
        "One queue on the wallboard: this second, and today so far.",
        {
            {.name = "number", .required = true, .example = "81"},
            {.name = "label", .required = true, .example = "Support"},
            wide("waiting", 2, "Callers in the queue right now."),
            wide("free", 3, "Agents who can take a call: their phone is idle, or rings for a caller."),
            wide("on_call", 1),
            wide("paused", 1),
            wide("answered", 52, "Today."),
            wide("abandoned", 4),
            wide("average_wait", 18, "Seconds, over every call that waited today."),
            wide("in_time", 47, "Answered within the service seconds. With `answered` it is the level."),
            {.name = "service_seconds", .kind = Kind::integer, .format = "int32", .required = true, .example = 20},
        });
}

// Both halves of the path of one message: the mailbox, then the message in it.
Json message_parameters() {
    // Shared by deleting, hearing and forwarding a message. The examples are those of the Message
    // schema, so an example message from the list can be followed into these paths.
    return Json::array({parameter(In::path, "extension", "Whose mailbox.", "200"),
                        parameter(In::path, "id", "The message.", "msg0000")});
}

constexpr std::string_view no_message = "No such message.";

// Built by hand because remove_entry would add the `confirm` parameter and a 422, and this
// operation does not ask.
Entry delete_message() {
    Entry entry{.summary = "Delete a message, both halves of it. Does not ask to confirm, and there is\n"
                           "no second copy: the mailbox is the only place it was.",
                .parameters = message_parameters()};
    entry.responses.emplace(200, response_with("Gone.", "Said"));
    entry.responses.emplace(404, response_with(no_message, "Refusal"));
    entry.components = {{"Said", describe_said()}, {"Refusal", describe_refusal()}};
    return entry;
}

Entry message_wav() {
    Entry entry{.summary = "The audio of a message.", .parameters = message_parameters()};
    entry.responses.emplace(200, response_of("The message.", "audio/wav"));
    entry.responses.emplace(404, response_with(no_message, "Refusal"));
    // Uses the text that names only the download limit, not the database, as a cause.
    entry.responses.emplace(503, response_with(download_not_begun, "Refusal"));
    entry.components = {{"Refusal", describe_refusal()}};
    return entry;
}

// The only entry here with a request body. json_body merely names ForwardBody, so its schema is
// registered below with those of the answers. The example sends the copy to 201, a mailbox other
// than the path's 200.
Entry forward_message() {
    Entry entry{.summary = "Put a copy of a message into another mailbox.",
                .parameters = message_parameters(),
                .request_body = json_body("ForwardBody")};
    entry.responses.emplace(200, response_with("Copied.", "Said"));
    entry.responses.emplace(404, response_with(no_message, "Refusal"));
    entry.responses.emplace(422, response_with(refused_as_screen, "Refusal"));
    entry.components = {{"ForwardBody", describe_forward_body()}, {"Said", describe_said()}, {"Refusal", describe_refusal()}};
    return entry;
}

// Takes no parameters and states 200 alone. The parts are registered beside Settings, as the
// nested schemas are for the call list.
Entry get_settings() {
    Entry entry{.summary = "The settings."};
    entry.responses.emplace(200, response_with("The settings.", "Settings"));
    entry.components.emplace_back("Settings", describe_settings());
    for (auto& part : describe_settings_parts()) entry.components.push_back(std::move(part));
    return entry;
}

}  // namespace

// Ids are compared exactly, and an entry is built only once its id has matched. An empty result
// means only that the id is not one of these three; message_entry knows others.
std::optional<Entry> call_entry(std::string_view id) {
    if (id == "list_calls") return list_calls();
    if (id == "calls_csv") return calls_csv();
    if (id == "recording") return recording();
    return std::nullopt;
}

// Also answers for `get_settings` and `board`, which are not about messages.
std::optional<Entry> message_entry(std::string_view id) {
    if (id == "list_messages") {
        return list_entry("Every message waiting, newest first, across every mailbox.", "The messages.", "Message",
                          describe_message());
    }
    if (id == "delete_message") return delete_message();
    if (id == "message_wav") return message_wav();
    if (id == "forward_message") return forward_message();
    if (id == "get_settings") return get_settings();
    if (id == "board") {
        return list_entry("The wallboard: every active queue, right now and today.", "The queues as they are.", "Board",
                          describe_board());
    }
    return std::nullopt;
}

}  // namespace quolix::openapi
