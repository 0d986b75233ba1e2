// The Recording area: the installation's switch for recording every call, how long recordings are
// kept, and how many extensions record on their own.

#include <algorithm>

#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

std::string kept_for(const std::vector<RetentionRecord>& retention, Language language) {
    const auto row = std::find_if(retention.begin(), retention.end(),
                                  [](const RetentionRecord& r) { return r.subject == "recordings"; });
    if (row == retention.end()) return say(language, "not said");
    if (row->days == 0) return say(language, "forever");
    return say(language, "{days} days", {{"days", std::to_string(row->days)}});
}

}  // namespace

void write_recording(const ScreenInput& input, const FormValues&, const std::optional<std::string>& said,
                     Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const bool every_call = snapshot.record_calls == "all";
    const auto on_their_own = std::count_if(snapshot.endpoints.begin(), snapshot.endpoints.end(),
                                            [](const EndpointRecord& e) { return e.record_calls == "all"; });

    screen += write_area_head(language, "Recording",
                              "Whether every call is recorded. An extension can record its own calls whatever is "
                              "decided here, on its page.",
                              Area::of(AreaKind::overview));
    screen += write_action(say(language, every_call ? "Stop recording calls" : "Record every call"), "recording.toggle",
                           std::nullopt, {});
    screen += write_close();  // the head
    if (said) screen += write_note(language, *said);

    screen += write_facts();
    screen += write_fact(say(language, "Recording"), say(language, every_call ? "every call" : "switched off"),
                         FactValue::words);
    screen += write_fact(say(language, "Recorded calls kept for"), kept_for(snapshot.retention, language),
                         FactValue::words);
    screen += write_fact(say(language, "Extensions recording on their own"), std::to_string(on_their_own),
                         FactValue::figures);
    screen += write_close();

    screen += write_soft_note(say(language,
                                  "Recording plays a tone to the other side first, and there is no arrangement of "
                                  "settings that records without it. Telling somebody they are being recorded is not "
                                  "a courtesy here, it is the condition for doing it at all."));
    screen += write_soft_note(say(language,
                                  "Recordings expire like everything else, under What is kept, and the audio goes "
                                  "with the row. A recorded call offers its audio under Calls."));
}

}  // namespace quolix
