// The middle of the Overview: its tiles, today by the hour, the latest calls, the last seven days
// and what plugins contribute.

#include <algorithm>
#include <array>
#include <string_view>

#include "core/durations.hpp"
#include "core/text.hpp"
#include "screens/overview.hpp"
#include "screens/screen_words.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Turns one snapshot of the phone system into the text of the Overview's middle blocks, each
// appended to the same screen text. The helpers at the top reduce schedules, totals and calls to
// words, rows and chart series, and hold no state. The writers wrap them in sections, grids and
// tiles, and every section or grid opened is ended by its own close before the writer returns, so
// writers can follow one another. Labels and series of a chart come from the same buckets, which
// keeps them aligned. The constant here caps the rows of the table of recent calls.
constexpr std::size_t latest_calls = 8;

// The tap shared by tiles that lead to a whole area: it sends the area's key under the name
// "area", so each tile only has to name the kind.
Tap opens(AreaKind kind) { return Tap{"open", "area", area_key(Area::of(kind))}; }

// The text up to the first comma (index 0), between the first and the second (index 1); none when
// the hours have no such part.
std::optional<std::string_view> hours_part(std::string_view hours, std::size_t index) {
    // Each pass cuts off one part together with its comma. For "09:00-17:00,mon-fri" and index 1
    // the comma is at 11, twelve characters go, and "mon-fri" is left. Index 0 skips the loop, so
    // it has a value even for empty text. The result is a view into the caller's text and must not
    // outlive it.
    for (std::size_t i = 0; i < index; ++i) {
        const auto comma = hours.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        hours.remove_prefix(comma + 1);
    }
    return hours.substr(0, hours.find(','));
}

// Dereferencing without a check relies on index 0 of hours_part never being empty-handed. Times
// without a dash read "always", and so does the empty text passed when there is no schedule;
// "09:00-17:00" is split at the dash into "09:00" and "17:00".
std::string hours_value(std::string_view hours, Language language) {
    const std::string_view times = *hours_part(hours, 0);
    const auto dash = times.find('-');
    if (dash == std::string_view::npos) return translated(language, "always");
    return say(language, "{from} to {until}",
               {{"from", times.substr(0, dash)}, {"until", times.substr(dash + 1)}});
}

std::optional<std::string> hours_caption(const std::vector<ScheduleRecord>& schedules, Language language) {
    // With more than one schedule the caption counts the others instead of naming days, since the
    // tile shows the hours of the first alone: three schedules give "and 2 more schedules".
    if (schedules.size() == 2) return translated(language, "and one more schedule");
    if (schedules.size() > 2) return say(language, "and {more} more schedules", {{"more", decimal(schedules.size() - 1)}});
    // A named copy, because the view that hours_part returns points into it and is still read by
    // the comparisons below.
    const std::string hours = schedules.empty() ? std::string() : schedules.front().hours;
    const auto days = hours_part(hours, 1);
    // No comma means no days to tell, which also covers having no schedule; the tile then goes
    // without a caption.
    if (!days) return std::nullopt;
    if (*days == "mon-fri") return translated(language, "Monday to Friday");
    if (*days == "mon-sat") return translated(language, "Monday to Saturday");
    if (*days == "mon-sun" || *days == "*") return translated(language, "every day");
    // Any other days, such as "sat-sun", are shown as they are stored, without translation.
    return std::string(*days);
}

// Splits the buckets into three parallel lists. Position i in each list belongs to bucket i, so
// the labels must be made from the same buckets in the same order. No buckets leave three named
// but empty series.
std::array<ChartSeries, 3> chart_series(const std::vector<ChartRow>& buckets) {
    std::array<ChartSeries, 3> series = {{{"Answered", "ready", {}}, {"Nobody picked up", "ringing", {}},
                                          {"Gave up waiting", "live", {}}}};
    for (const ChartRow& bucket : buckets) {
        series[0].values.push_back(bucket.answered);
        series[1].values.push_back(bucket.missed);
        series[2].values.push_back(bucket.abandoned);
    }
    return series;
}

// The tile of waits: callers who gave up, or else how long callers waited, when anybody did.
void write_wait_tile(const TotalsRow& week, Language language, ScreenText& screen) {
    // Callers who gave up take precedence, and the longest wait becomes their caption. Otherwise
    // the average is the figure and the longest wait the caption. With nobody giving up and a
    // longest wait of zero, no tile is written at all.
    if (week.abandoned > 0) {
        screen += write_tile(language, "queue", "Gave up waiting", decimal(week.abandoned),
                             say(language, "longest wait {wait}", {{"wait", format_duration(week.longest_wait)}}), "live",
                             opens(AreaKind::queues));
    } else if (week.longest_wait > 0) {
        screen += write_tile(language, "queue", "Waiting", format_duration(week.average_wait),
                             say(language, "{worst} at worst", {{"worst", format_duration(week.longest_wait)}}),
                             std::nullopt, opens(AreaKind::queues));
    }
}

}  // namespace

// One label per bucket, in bucket order, with the bucket's number written as it is; the hourly
// chart uses these.
std::vector<std::string> format_numbers(const std::vector<ChartRow>& buckets) {
    std::vector<std::string> labels;
    for (const ChartRow& bucket : buckets) labels.push_back(std::to_string(bucket.at));
    return labels;
}

// Numbers 1 to 6 are Monday to Saturday, so 3 reads days[2], "Wed". Everything else is Sunday,
// which makes 0 and 7 mean the same day and keeps the index inside the six entries.
std::string day_label(std::int32_t at, Language language) {
    static constexpr std::array<std::string_view, 6> days = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return translated(language, at >= 1 && at <= 6 ? days[static_cast<std::size_t>(at - 1)] : "Sun");
}

std::vector<std::string> collect_day_labels(const std::vector<ChartRow>& buckets, Language language) {
    std::vector<std::string> labels;
    for (const ChartRow& bucket : buckets) labels.push_back(day_label(bucket.at, language));
    return labels;
}

TableRow history_row(const CallRow& call, Language language) {
    std::string answered_by;
    // The order of these tests decides what a call with several marks says: a known answerer wins
    // over everything, and giving up wins over the answered flag. "answered" is therefore left for
    // calls picked up without a record of by whom.
    if (call.answered_by) {
        answered_by = *call.answered_by;
    } else if (call.abandoned) {
        answered_by = translated(language, "gave up waiting");
    } else if (call.answered) {
        answered_by = translated(language, "answered");
    } else {
        answered_by = translated(language, "nobody picked up");
    }
    // The cells must stay in the order of the columns in write_lately. A call without a talk time
    // gets an empty duration rather than a zero.
    return TableRow{.cells = {call.started.value_or(""),
                              call.from_number ? *call.from_number : translated(language, "unknown caller"),
                              call.dialled.value_or("?"), answered_by,
                              call.talk_ms ? format_duration_ms(*call.talk_ms) : std::string()}};
}

// Takes the first calls in the order given and does not sort, so which calls count as the latest
// depends on the order of the list. A shorter list simply yields fewer rows.
std::vector<TableRow> history_rows(const std::vector<CallRow>& calls, std::size_t most, Language language) {
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < calls.size() && i < most; ++i) rows.push_back(history_row(calls[i], language));
    return rows;
}

void write_overview_tiles(const Snapshot& snapshot, Language language, ScreenText& screen) {
    std::int64_t registered = 0;
    for (const EndpointRecord& endpoint : snapshot.endpoints) registered += endpoint.registered ? 1 : 0;
    screen += write_tile(language, "extension", "Extensions", decimal(static_cast<std::int64_t>(snapshot.endpoints.size())),
                         say(language, "{count} registered", {{"count", decimal(registered)}}), std::nullopt,
                         opens(AreaKind::extensions));

    // The first active trunk in the list is the one named; later active ones are not mentioned.
    // The pointer refers into the snapshot, so it is good for the whole function.
    const TrunkRecord* trunk = nullptr;
    for (const TrunkRecord& candidate : snapshot.trunks) {
        if (candidate.is_active) {
            trunk = &candidate;
            break;
        }
    }
    if (trunk != nullptr) {
        // Counts every outbound route in the snapshot, whichever trunk it may use.
        const std::size_t routes = snapshot.outbound.size();
        const std::string caption = routes == 1 ? translated(language, "1 route")
                                                : say(language, "{routes} routes", {{"routes", decimal(routes)}});
        screen += write_tile(language, "trunk", "Getting out", trunk->name, caption, std::nullopt, opens(AreaKind::getting_out));
    } else {
        screen += write_tile(language, "trunk", "Getting out", "no trunk", "nothing can be dialled outside", "live",
                             opens(AreaKind::getting_out));
    }

    // The hours shown are those of the first schedule; hours_caption gets the whole list so that
    // it can mention the others.
    const std::string hours = snapshot.schedules.empty() ? std::string() : snapshot.schedules.front().hours;
    // Held in a local because the tile receives just a view of the caption's text.
    const auto caption = hours_caption(snapshot.schedules, language);
    screen += write_tile(language, "hours", "Business hours", hours_value(hours, language),
                         caption ? std::optional<std::string_view>(*caption) : std::nullopt, std::nullopt,
                         opens(AreaKind::schedules));
}

// Labels and series are both taken from by_hour, so each stacked bar stands over its own hour.
void write_today_chart(const Snapshot& snapshot, Language language, ScreenText& screen) {
    screen += write_section(translated(language, "Today, by the hour"));
    screen += write_chart(language, ChartBars::stacked, format_numbers(snapshot.week.by_hour),
                          chart_series(snapshot.week.by_hour));
    screen += write_close();
}

void write_lately(const Snapshot& snapshot, Language language, ScreenText& screen) {
    screen += write_section(translated(language, "What happened lately"));
    if (snapshot.call_list.empty()) {
        screen += write_soft_note(translated(language, "Nothing has come through in a week."));
    } else {
        // Five columns, matched by position with the five cells of history_row; adding or moving
        // one here needs the same change there.
        const std::vector<TableColumn> columns = {
            {"When", "figure"}, {"From", "text"}, {"To", "text"}, {"Answered by", "text"}, {"Duration", "figure"}};
        write_table(screen, language, columns, history_rows(snapshot.call_list, latest_calls, language));
    }
    screen += write_close();
}

void write_last_seven_days(const Snapshot& snapshot, Language language, ScreenText& screen) {
    const TotalsRow& week = snapshot.week.totals;
    screen += write_section(translated(language, "The last seven days"));
    // A week without calls has neither a share nor a chart to show. The section is already open,
    // so this path has to close it before leaving.
    if (week.calls == 0) {
        screen += write_soft_note(translated(language, "Nothing has come through in a week."));
        screen += write_close();
        return;
    }
    // Opens a grid inside the section, which is why the function ends with two closes: one after
    // the last tile, one after the chart.
    screen += write_grid(170);
    screen += write_tile(language, "call", "Calls", decimal(week.calls));
    // Multiplying before dividing keeps the whole percent, and the remainder is dropped: 2 of 3
    // gives 200 / 3 = 66, and 199 of 200 gives 99, so 100% appears only when the answered count
    // reaches the number of calls. The lower bound of 1 keeps the divisor positive.
    const std::int64_t percent = week.answered * 100 / std::max<std::int64_t>(week.calls, 1);
    screen += write_tile(language, "incoming", "Answered", decimal(percent) + "%",
                         say(language, "{answered} of {calls}", {{"answered", decimal(week.answered)}, {"calls", decimal(week.calls)}}));
    if (week.missed > 0) screen += write_tile(language, "call", "Nobody picked up", decimal(week.missed), std::nullopt, "ringing");
    write_wait_tile(week, language, screen);
    for (const AnsweredByRow& who : snapshot.week.answered_by) {
        const std::string caption = who.calls == 1 ? translated(language, "1 call")
                                                   : say(language, "{calls} calls", {{"calls", decimal(who.calls)}});
        screen += write_tile(language, "extension", "Answered by", who.answered_by, caption);
    }
    // Ends the grid so that the chart is placed below the tiles and still within the section.
    screen += write_close();
    screen += write_chart(language, ChartBars::side_by_side, collect_day_labels(snapshot.week.by_weekday, language),
                          chart_series(snapshot.week.by_weekday));
    screen += write_close();
}

// Gives each contribution a section of its own, headed by the plugin's name and, if it sent one,
// its title.
void write_contributions(const Snapshot& snapshot, Language language, ScreenText& screen) {
    for (const Contribution& contribution : snapshot.contributions) {
        std::string title = say(language, "From {plugin}", {{"plugin", contribution.plugin}});
        if (!contribution.title.empty()) title += " · " + contribution.title;
        screen += write_section(title);
        if (!contribution.error.empty()) {
            screen += write_soft_note(say(language, "{plugin} did not answer: {why}",
                                          {{"plugin", contribution.plugin}, {"why", contribution.error}}));
        }
        // Runs after an error too, so lines that came along with an error are still shown beneath
        // the note.
        for (const ContributionLine& line : contribution.lines) {
            // Stays unset for an empty subtitle; otherwise it is a view of the text held by the
            // snapshot.
            std::optional<std::string_view> subtitle;
            if (!line.subtitle.empty()) subtitle = line.subtitle;
            // Only a web address becomes a link: a plugin's "javascript:" or any other scheme would
            // run or open whatever it says inside the administrator's screen.
            if (starts_with(line.url, "http://") || starts_with(line.url, "https://")) {
                screen += write_link_line(line.title, subtitle, line.url);
            } else {
                screen += write_line(line.title, subtitle);
            }
        }
        screen += write_close();
    }
}

}  // namespace quolix
