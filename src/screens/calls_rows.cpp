// The Calls area's rows, its spreadsheet link, the queue options of its filter and the words of
// the report's times.

#include <utility>

#include <fmt/format.h>

#include "core/durations.hpp"
#include "core/text.hpp"
#include "screens/calls.hpp"
#include "screens/forms.hpp"
#include "screens/screen_words.hpp"
#include "surface/areas.hpp"

namespace quolix {
namespace {


// "{number} · {label}", or the number alone when the label is empty.
std::string number_and_label(const std::string& number, const std::string& label) {
    if (label.empty()) return number;
    return number + " · " + label;
}

// The queues the call waited in, in the order it came to them: a call the first sent on waited in
// both, and its wait is theirs together.
std::string waited_in(const CallRow& call) {
    if (call.queues.empty()) return call.queue.value_or("");
    std::string out;
    for (const std::string& queue : call.queues) {
        if (!out.empty()) out += ", ";
        out += queue;
    }
    return out;
}

std::string waited_cell(const CallRow& call, Language language) {
    if (!call.queue && call.queues.empty()) return {};
    if (call.waited_ms) {
        return say(language, "{wait} in {queue}", {{"wait", format_duration_ms(*call.waited_ms)}, {"queue", waited_in(call)}});
    }
    return say(language, "in {queue}", {{"queue", waited_in(call)}});
}

// The state's words and tone: giving up outweighs an answer that may have come after it, and a
// call that came round to where it was before was ended for that.
std::pair<std::string_view, std::string_view> call_state(const CallRow& call) {
    if (call.abandoned) return {"gave up waiting", "live"};
    if (call.answered) return {"answered", "ready"};
    if (call.circle) return {"went round in a circle", "ringing"};
    return {"nobody picked up", "ringing"};
}

}  // namespace

std::vector<TableRow> call_rows(const std::vector<CallRow>& calls, Language language, std::string_view public_url) {
    const std::string_view base = trim_trailing(public_url, '/');
    std::vector<TableRow> rows;
    rows.reserve(calls.size());
    for (const CallRow& call : calls) {
        const auto [state, tone] = call_state(call);
        TableRow row{
            .cells = {call.started.value_or(""),
                      call.from_number ? *call.from_number : translated(language, "unknown caller"),
                      call.dialled.value_or("?"),
                      call.answered ? call.answered_by.value_or("") : std::string(),
                      waited_cell(call, language),
                      call.talk_ms ? format_duration_ms(*call.talk_ms) : std::string(),
                      call.recording ? translated(language, "recorded, tap to listen") : std::string(),
                      translated(language, state)},
            .tone = std::string(tone),
        };
        // The call's id is a path segment: encoded, so that whatever it holds names this one call.
        if (call.recording) row.url = fmt::format("{}/api/recording/{}", base, percent_encode(*call.recording));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TableRow> waiting_rows(const std::vector<QueueTotalsRow>& queues, Language language) {
    std::vector<TableRow> rows;
    rows.reserve(queues.size());
    for (const QueueTotalsRow& queue : queues) {
        const bool gave_up = queue.abandoned > 0;
        rows.push_back(TableRow{
            .cells = {number_and_label(queue.number, queue.label), std::to_string(queue.calls),
                      std::to_string(queue.answered), std::to_string(queue.abandoned),
                      format_duration(queue.average_wait), format_duration(queue.longest_wait),
                      gave_up ? translated(language, "gave up") : std::string()},
            .tone = gave_up ? std::optional<std::string>("live") : std::nullopt,
            .area = area_key(Area::of_thing(ThingKind::queue, queue.number)),
        });
    }
    return rows;
}

void join_label_details(Options& options, const std::vector<QueueRecord>& queues) {
    for (const QueueRecord& queue : queues) options.push_back({queue.number, number_and_label(queue.number, queue.label)});
}

std::string calls_spreadsheet_link(std::string_view public_url, const FormValues& form) {
    return fmt::format("{}/api/calls.csv?since={}&only={}&queue={}&filter={}", trim_trailing(public_url, '/'),
                       percent_encode(form_value(form, "calls_since")), percent_encode(form_value(form, "calls_only")),
                       percent_encode(form_value(form, "calls_queue")), percent_encode(form_value(form, "calls_filter")));
}

std::string describe_report_times(const ReportSetup& report, Language language) {
    std::string_view english = "never by itself";
    if (report.when == "weekly") {
        english = "every Monday at {hour}:00 to {to}";
    } else if (report.when == "daily") {
        english = "every day at {hour}:00 to {to}";
    }
    return say(language, english, {{"hour", report.hour}, {"to", report.mail}});
}

}  // namespace quolix
