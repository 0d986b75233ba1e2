/*
 * Describes the call history answer as one outer schema and four nested ones.
 * describe_calls_answer refers to Call, Totals and QueueTotals by component name, and Totals
 * refers to AnsweredBy; describe_calls supplies the schemas under those same names, so both
 * results belong in the document together. The count and maybe_text helpers keep the shared field
 * settings in one place. The durations of a single call are in milliseconds, while the waits in
 * the totals are in seconds.
 */
#include "openapi/calls.hpp"

namespace quolix::openapi {
namespace {

// A whole number of the call history: every one is 64 bits wide.
Field count(std::string_view name, Json example, std::string_view description = {}) {
    // `required` is set and `nullable` is not, so by the schema a count is present even when
    // nothing was counted.
    return {.name = name,
            .kind = Kind::integer,
            .format = "int64",
            .description = description,
            .required = true,
            .example = std::move(example)};
}

// A text of a call that may be unknown.
Field maybe_text(std::string_view name, Json example, std::string_view description = {}) {
    return {.name = name, .description = description, .nullable = true, .example = std::move(example)};
}

// The sample is one call through queue 81: 12000 ms of waiting, then 84000 ms of talk with
// extension 200. describe_calls_answer embeds this example and counts it by hand, so a change here
// has to be carried into its totals. `queue` and `queues` differ once there are several waits: a
// call that went through 81 and then 82 has both in `queues`, in that order, and 82 in `queue`.
Json describe_call() {
    return object_schema(
        "One call.",
        {
            maybe_text("started", "2025-09-08T07:12:00Z", "When it started: ISO 8601, in UTC."),
            maybe_text("from", "0711998877"),
            maybe_text("dialled", "0711123456"),
            maybe_text("answered_by", "200", "The extension that picked up."),
            {.name = "answered",
             .kind = Kind::boolean,
             .description = "Whether a person picked up.",
             .required = true,
             .example = true},
            {.name = "talk_ms", .kind = Kind::integer, .format = "int64", .nullable = true, .example = 84000},
            maybe_text("queue", "81", "The queue it waited in, if it did; the last of them, if it waited in several."),
            {.name = "waited_ms",
             .kind = Kind::integer,
             .format = "int64",
             .description = "How long it waited, in every queue together.",
             .nullable = true,
             .example = 12000},
            {.name = "abandoned",
             .kind = Kind::boolean,
             .description = "Waited and gave up.",
             .required = true,
             .example = false},
            maybe_text("recording", "1757315520.12",
                       "The call id, where audio was kept: what `/recordings/{call_id}` takes."),
            {.name = "queues",
             .kind = Kind::strings,
             .description = "Every queue it waited in, in the order it came to them: one where a wait ran out "
                            "sends the caller on to the next.",
             .required = true,
             .example = Json::array({"81"})},
            maybe_text("circle", nullptr,
                       "The ring group, queue or menu it came back to by ways nobody chose, which ended it the "
                       "closed way; null for any other call."),
        });
}

// The count is a parameter because the two samples differ: 41 calls in the totals component, 1 in
// the whole answer.
Json answered_by_example(std::int64_t calls) { return Json{{"calls", calls}, {"extension", "200"}}; }

// The sample figures add up: 100 answered, 12 missed and 8 abandoned make the 120 calls. Keep that
// sum when changing one of them.
Json describe_totals() {
    return object_schema("The calls asked for, counted.",
                         {
                             count("calls", 120),
                             count("answered", 100),
                             count("missed", 12, "Reached somebody and nobody picked up."),
                             count("abandoned", 8, "Waited in a queue and gave up."),
                             count("average_wait", 14, "Seconds."),
                             count("longest_wait", 210, "Seconds."),
                             {.name = "answered_by",
                              .kind = Kind::array_of,
                              .required = true,
                              .component = "AnsweredBy",
                              .example = Json::array({answered_by_example(41)})},
                         });
}

Json describe_answered_by() {
    return object_schema("Who answered how many.",
                         {{.name = "extension", .required = true, .example = "200"}, count("calls", 41)});
}

// Has no `missed` field; in the sample, 52 answered and 8 abandoned make up the 60 calls.
Json describe_queue_totals() {
    return object_schema("One queue's share of the calls asked for.",
                         {
                             {.name = "number", .required = true, .example = "81"},
                             {.name = "label", .required = true, .example = "Support"},
                             count("calls", 60),
                             count("answered", 52),
                             count("abandoned", 8),
                             count("average_wait", 20),
                             count("longest_wait", 210),
                         });
}

}  // namespace

Json describe_calls_answer() {
    // The example is one answered call that waited twelve seconds in queue 81.
    const Json totals{{"calls", 1},        {"answered", 1},     {"missed", 0},
                      {"abandoned", 0},    {"average_wait", 12}, {"longest_wait", 12},
                      {"answered_by", Json::array({answered_by_example(1)})}};
    // Repeats figures of the totals, since the single call waited in this queue: its 12000 ms
    // become 12 seconds, and with one call the average and the longest wait coincide.
    const Json queue{{"number", "81"},   {"label", "Support"}, {"calls", 1},        {"answered", 1},
                     {"abandoned", 0},   {"average_wait", 12}, {"longest_wait", 12}};
    // `matched` and `listed` part once the cap is passed: 250 matching calls give 250 and 200.
    return object_schema(
        "The calls asked for: the newest two hundred listed, all of them counted.",
        {
            {.name = "calls",
             .kind = Kind::array_of,
             .required = true,
             .component = "Call",
             .example = Json::array({describe_call()["example"]})},
            count("matched", 1, "How many matched."),
            count("listed", 1, "How many are listed; the list is capped at two hundred, the count is not."),
            {.name = "totals", .kind = Kind::reference, .required = true, .component = "Totals", .example = totals},
            {.name = "queues",
             .kind = Kind::array_of,
             .required = true,
             .component = "QueueTotals",
             .example = Json::array({queue})},
        });
}

// These strings are the targets of the `component` names used in the fields above; renaming one
// without the other leaves a reference that points at nothing.
Components describe_calls() {
    return {{"Call", describe_call()},
            {"Totals", describe_totals()},
            {"QueueTotals", describe_queue_totals()},
            {"AnsweredBy", describe_answered_by()}};
}

}  // namespace quolix::openapi
