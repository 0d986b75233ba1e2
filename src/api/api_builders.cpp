/*
 * Builds the answer types of the API from the records and figures of a loaded snapshot. Most
 * builders copy field by field, some under another name; the rest also take apart stored texts,
 * such as opening hours, day-off specs and menu choices, with the helpers at the end. Those
 * helpers give an empty text, a zero or no entry for a text that lacks the expected piece, so one
 * odd record does not stop a whole list from being answered. Nothing here reads the database or
 * changes the snapshot.
 */
#include "api/api_builders.hpp"

#include <limits>

#include "core/text.hpp"

namespace quolix::api {
namespace {

// What stands between a menu key and its target in the stored choice texts.
constexpr std::string_view choice_separator = " → ";

// The schedule whose closed announcement is the installation's own.
constexpr std::string_view standard_schedule = "Standard";

// The piece of a comma-separated text at `index`, or none.
std::optional<std::string> comma_piece(std::string_view text, std::size_t index) {
    std::vector<std::string> pieces = split(text, ',');
    if (index >= pieces.size()) return std::nullopt;
    // The pieces are a local copy, so the chosen one can be moved out.
    return std::move(pieces[index]);
}

// Builds one answer per record and keeps their order. The element type follows from what the
// builder returns.
template <class Record, class Builder>
auto build_each(const std::vector<Record>& records, Builder build) {
    // The front() inside decltype is never evaluated, so an empty list is fine and gives an empty
    // result.
    std::vector<decltype(build(records.front()))> built;
    built.reserve(records.size());
    for (const Record& record : records) built.push_back(build(record));
    return built;
}

}  // namespace

// Only the exact text "none" counts as not woken; an empty wake driver would come out as woken.
Extension extension_from_record(const EndpointRecord& record) {
    return {
        .extension = record.extension,
        .display_name = record.display_name,
        .registered = record.registered,
        .woken = record.wake_driver != "none",
        .recording = record.record_calls,
        .mail = record.mail,
        .caller = record.outbound_caller,
    };
}

// The initializers here and in the other builders must follow the order in which the answer type
// declares its fields, or C++ rejects them. A field left out silently takes its default.
Trunk trunk_from_record(const TrunkRecord& record) {
    return {
        .name = record.name,
        .host = record.host,
        .username = record.username,
        .from_user = record.from_user,
        .caller = record.outbound_caller,
        .registers = record.registers,
        .active = record.is_active,
    };
}

Route route_from_record(const OutboundRecord& record) {
    return {
        .pattern = record.pattern,
        .trunk = record.trunk_name,
        .fallbacks = record.fallback_trunks,
        .caller = record.caller_id,
        .position = record.position,
        .strip = record.strip,
        .prepend = record.prepend,
        .note = record.note,
        .active = record.is_active,
    };
}

Number number_from_record(const InboundRecord& record) {
    return {
        .did = record.did,
        .target = record.target,
        .announcement = record.announcement,
        .priority = record.priority,
        .schedule = record.schedule,
        .active = record.is_active,
    };
}

Group group_from_record(const GroupRecord& record) {
    return {
        .number = record.number,
        .label = record.label,
        .seconds = record.seconds,
        .recording = record.record_calls,
        .members = record.members,
        .active = record.is_active,
        .unanswered = record.unanswered,
    };
}

// The two announcement flags of the record are folded into one word by announce_word. The agents
// start empty and are added below, in the order of the record.
Queue queue_from_record(const QueueRecord& record) {
    Queue queue{
        .number = record.number,
        .label = record.label,
        .strategy = record.strategy,
        .max_wait = record.max_wait,
        .recording = record.record_calls,
        .announce = announce_word(record.announce_position, record.announce_holdtime),
        .announce_every = record.announce_every,
        .offer_callback = record.offer_callback,
        .service_seconds = record.service_seconds,
        .agents = {},
        .active = record.is_active,
        .unanswered = record.unanswered,
    };
    for (const AgentRecord& agent : record.members) {
        queue.agents.push_back(
            {.extension = agent.extension, .signed_in = agent.signed_in, .paused = agent.paused, .reason = agent.pause_reason});
    }
    return queue;
}

// The choices are stored as display texts, so menu_choices takes them apart into a map from key to
// target.
Menu menu_from_record(const MenuRecord& record) {
    return {
        .number = record.number,
        .label = record.label,
        .announcement = record.announcement,
        .timeout_target = record.timeout_target,
        .invalid_target = record.invalid_target,
        .choices = menu_choices(record.choices),
        .active = record.is_active,
    };
}

// The hours go out twice: as the stored text, and split into from, to and days. When the text
// holds no range, from and to are empty and the stored text still shows what is set.
Schedule schedule_from_record(const ScheduleRecord& record) {
    // A local copy of the parts, which is why they can be moved into the answer below.
    HoursSplit split = split_hours(record.hours);
    return {
        .name = record.name,
        .hours = record.hours,
        .from = std::move(split.from),
        .to = std::move(split.to),
        .days = std::move(split.days),
        .closed_announcement = record.closed_announcement,
        .closed_target = record.closed_target,
    };
}

// Day and month are both cut from the same spec; a spec without them gives day 0 and an empty
// month.
Holiday holiday_from_record(const HolidayRecord& record) {
    return {
        .name = record.name,
        .day = holiday_day(record.spec),
        .month = holiday_month(record.spec),
        .announcement = record.announcement,
        .active = record.is_active,
    };
}

Sound sound_from_file(const SoundFile& file) { return {.name = file.name, .reference = file.reference}; }

// The phones are appended one by one under the answer's own names, so the record's seen becomes
// last_seen.
Person person_from_record(const UserRecord& record) {
    Person person{.username = record.username, .administers = record.is_admin, .extension = record.extension, .phones = {}};
    for (const PhoneRecord& phone : record.phones) {
        person.phones.push_back({.fingerprint = phone.fingerprint, .label = phone.label, .last_seen = phone.seen});
    }
    return person;
}

Message message_from_record(const MessageRecord& record) {
    return {
        .extension = record.extension,
        .id = record.id,
        .caller = record.caller,
        .left_at = record.left_at,
        .seconds = record.seconds,
    };
}

// Gathers the settings from several places in the snapshot. In the report, sent_on is filled from
// out_at, while the record's sent_at goes to attempted_on: the similar names do not pair up, so
// take care when changing either.
Settings settings_from_snapshot(const Snapshot& snapshot) {
    Settings settings{
        .recording = snapshot.record_calls,
        .voicemail = snapshot.voicemail_mode,
        .hold_music = snapshot.hold_music,
        .closed_announcement = {},
        .mail =
            {
                .host = snapshot.mail.host,
                .port = snapshot.mail.port,
                .username = snapshot.mail.user,
                .from = snapshot.mail.from,
                .tls = snapshot.mail.tls,
                .configured = snapshot.mail.configured,
            },
        .report =
            {
                .mail = snapshot.report.mail,
                .when = snapshot.report.when,
                .hour = snapshot.report.hour,
                .sent_on = snapshot.report.out_at,
                .attempted_on = snapshot.report.sent_at,
            },
    };
    // The closed announcement is kept with a schedule, not among the settings, so it has to be
    // looked up by name. It stays empty when no schedule has that exact name, and the first match
    // ends the search.
    for (const ScheduleRecord& schedule : snapshot.schedules) {
        if (schedule.name == standard_schedule) {
            settings.closed_announcement = schedule.closed_announcement;
            break;
        }
    }
    return settings;
}

// One entry per queue, in the order of the snapshot's figures. The record's busy is called on_call
// in the answer.
std::vector<Board> board_from_snapshot(const Snapshot& snapshot) {
    return build_each(snapshot.queue_figures, [](const QueueFigures& figures) {
        return Board{
            .number = figures.number,
            .label = figures.label,
            .waiting = figures.waiting,
            .free = figures.free,
            .on_call = figures.busy,
            .paused = figures.paused,
            .answered = figures.answered,
            .abandoned = figures.abandoned,
            .average_wait = figures.average_wait,
            .in_time = figures.in_time,
            .service_seconds = figures.service_seconds,
        };
    });
}

// The list of calls comes from call_list, while matched, listed and the totals come from
// call_counts. The totals are therefore copied, not added up from the calls in the answer.
Calls calls_from_snapshot(const Snapshot& snapshot) {
    // These two are references into the snapshot, used only while the answer is being built from
    // copies of their values.
    const CallCounts& counts = snapshot.call_counts;
    const TotalsRow& totals = counts.figures.totals;
    Calls calls{
        .calls = build_each(snapshot.call_list,
                            [](const CallRow& row) {
                                return Call{
                                    .started = row.started_at,
                                    .from = row.from_number,
                                    .dialled = row.dialled,
                                    .answered_by = row.answered_by,
                                    .answered = row.answered,
                                    .talk_ms = row.talk_ms,
                                    .queue = row.queue,
                                    .waited_ms = row.waited_ms,
                                    .abandoned = row.abandoned,
                                    .recording = row.recording,
                                    .queues = row.queues,
                                    .circle = row.circle,
                                };
                            }),
        .matched = counts.matched,
        .listed = static_cast<std::int64_t>(counts.listed),
        .totals =
            {
                .calls = totals.calls,
                .answered = totals.answered,
                .missed = totals.missed,
                .abandoned = totals.abandoned,
                .average_wait = totals.average_wait,
                .longest_wait = totals.longest_wait,
                .answered_by = build_each(counts.figures.answered_by,
                                          [](const AnsweredByRow& row) {
                                              return AnsweredBy{.extension = row.answered_by, .calls = row.calls};
                                          }),
            },
        .queues = build_each(counts.queues,
                             [](const QueueTotalsRow& row) {
                                 return QueueTotals{
                                     .number = row.number,
                                     .label = row.label,
                                     .calls = row.calls,
                                     .answered = row.answered,
                                     .abandoned = row.abandoned,
                                     .average_wait = row.average_wait,
                                     .longest_wait = row.longest_wait,
                                 };
                             }),
    };
    return calls;
}

// Both flags have to be tested together first; otherwise a queue that announces both would be
// answered as "position".
std::string announce_word(bool position, bool holdtime) {
    if (position && holdtime) return "both";
    if (position) return "position";
    if (holdtime) return "holdtime";
    return "no";
}

// Turns "1 → 200" into the entry "1" with the value "200". The map sorts by text, so "10" comes
// before "2", whatever the order of the stored texts.
std::map<std::string, std::string> menu_choices(const std::vector<std::string>& texts) {
    std::map<std::string, std::string> choices;
    for (const std::string& text : texts) {
        // The first separator decides, so a target that holds another one stays whole.
        const std::size_t at = text.find(choice_separator);
        // A text without the separator has no key to file it under, so it is left out.
        if (at == std::string::npos) continue;
        // The target starts after the full byte length of the separator: the arrow takes three
        // bytes in UTF-8, which with its two blanks makes 5, so in "1 → 200" it is found at 1 and
        // the target begins at 6. When a key appears twice, the later text replaces the earlier
        // one.
        choices.insert_or_assign(text.substr(0, at), text.substr(at + choice_separator.size()));
    }
    return choices;
}

// Reads the first comma piece as the range and the second as the days: "09:00-17:00,mon-fri" gives
// from "09:00", to "17:00" and days "mon-fri". Later pieces are ignored.
HoursSplit split_hours(std::string_view hours) {
    const std::string range = comma_piece(hours, 0).value_or("");
    HoursSplit split{.days = comma_piece(hours, 1).value_or("")};
    // Only the range is searched, so the hyphen in "mon-fri" cannot be mistaken for the one
    // between the times. Without a hyphen, as in "*,sat", from and to stay empty while days is
    // still "sat".
    if (const std::size_t hyphen = range.find('-'); hyphen != std::string::npos) {
        split.from = range.substr(0, hyphen);
        split.to = range.substr(hyphen + 1);
    }
    return split;
}

// The day is the third comma piece: "*,*,24,dec" gives 24. A missing piece, or one that does not
// parse as a number, such as "*", gives 0, which is no day of a month.
std::int32_t holiday_day(std::string_view spec) {
    const std::optional<std::string> field = comma_piece(spec, 2);
    unsigned long long day = 0;
    // The missing piece is tested first, because the parser is handed the text inside the
    // optional. The bound passed along is the largest 32-bit signed value, so the cast below keeps
    // the number as it is.
    if (!field || !parse_unsigned(*field, std::numeric_limits<std::int32_t>::max(), day)) return 0;
    return static_cast<std::int32_t>(day);
}

// The fourth piece as it is written, "dec" for "*,*,24,dec"; a shorter spec gives an empty text.
std::string holiday_month(std::string_view spec) { return comma_piece(spec, 3).value_or(""); }

}  // namespace quolix::api
