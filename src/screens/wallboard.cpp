// The Wallboard section and the rows of its table.

#include "screens/screen_words.hpp"
#include "screens/wallboard.hpp"

#include <array>

#include "core/durations.hpp"
#include "surface/areas.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// The service level at and above which a queue is doing well.
constexpr std::int64_t good_service_percent = 80;


// The share of answered calls that were answered in time, in whole percent; none before the
// first answer.
std::optional<std::int64_t> service_percent(const QueueFigures& queue) {
    if (queue.answered <= 0) return std::nullopt;
    return queue.in_time * 100 / queue.answered;
}

// Callers waiting with nobody free is urgent whatever the day looked like; callers waiting with
// somebody free are ringing unless the day's service is already poor; with nobody waiting the
// day's service alone decides, and a day without answers is quiet.
std::string_view queue_tone(const QueueFigures& queue) {
    const std::optional<std::int64_t> percent = service_percent(queue);
    const bool good = percent && *percent >= good_service_percent;
    if (queue.waiting <= 0) {
        if (!percent) return "off";
        return good ? "ready" : "live";
    }
    if (queue.free <= 0) return "live";
    if (!percent || good) return "ringing";
    return "live";
}

std::string service_cell(const QueueFigures& queue, Language language) {
    const std::string within = say(language, "within {seconds}s", {{"seconds", decimal(queue.service_seconds)}});
    const std::optional<std::int64_t> percent = service_percent(queue);
    if (!percent) return say(language, "none answered yet, {within}", {{"within", within}});
    return decimal(*percent) + "% " + within;
}

std::string queue_cell(const QueueFigures& queue) {
    if (queue.label.empty()) return queue.number;
    return queue.number + " · " + queue.label;
}

void write_board(const std::vector<QueueFigures>& queues, Language language, ScreenText& screen) {
    std::vector<std::string> labels;
    std::array<ChartSeries, 3> series = {{{"Waiting now", "ringing", {}},
                                          {"Answered today", "ready", {}},
                                          {"Gave up today", "live", {}}}};
    for (const QueueFigures& queue : queues) {
        labels.push_back(queue.number);
        series[0].values.push_back(queue.waiting);
        series[1].values.push_back(queue.answered);
        series[2].values.push_back(queue.abandoned);
    }
    screen += write_chart(language, ChartBars::side_by_side, labels, series);
    write_table(screen, language,
                {{"Queue", "figure"},
                 {"Waiting now", "figure"},
                 {"Agents free", "figure"},
                 {"", "sub"},
                 {"Answered today", "figure"},
                 {"Gave up today", "figure"},
                 {"Average wait today", "figure"},
                 {"Service level", "chip"}},
                queue_figure_rows(queues, language));
}

}  // namespace

std::vector<TableRow> queue_figure_rows(const std::vector<QueueFigures>& queues, Language language) {
    std::vector<TableRow> rows;
    rows.reserve(queues.size());
    for (const QueueFigures& queue : queues) {
        rows.push_back(TableRow{
            .cells = {queue_cell(queue), decimal(queue.waiting), decimal(queue.free),
                      say(language, "{on_call} on a call · {paused} paused",
                          {{"on_call", decimal(queue.busy)}, {"paused", decimal(queue.paused)}}),
                      decimal(queue.answered), decimal(queue.abandoned), format_duration(queue.average_wait),
                      service_cell(queue, language)},
            .tone = std::string(queue_tone(queue)),
            .area = area_key(Area::of_thing(ThingKind::queue, queue.number)),
        });
    }
    return rows;
}

void write_wallboard(const ScreenInput& input, const FormValues& /*form*/, const std::optional<std::string>& said,
                     Language language, ScreenText& screen) {
    // A person's screen is live and fetched again on every change; any other screen is not, so it
    // says so and offers to fetch the board again.
    const bool for_a_person = input.snapshot.first_steps.has_value();
    screen += write_area_head(
        language, "Wallboard",
        for_a_person ? "What the queues are doing right now, and how today has gone. Who is waiting and who is free is "
                       "what Asterisk last said; the counts are today's calls. A row opens the queue."
                     : "What the queues are doing right now, and how today has gone. Who is waiting and who is free is "
                       "what Asterisk last said; the counts are today's calls. It does not refresh itself, so press "
                       "the button.",
        Area::of(AreaKind::overview));
    if (!for_a_person) {
        screen += write_action(translate(language, "Refresh"), "open", std::nullopt,
                               {{"area", area_key(Area::of(AreaKind::board))}});
    }
    screen += write_close();
    if (said) screen += write_note(language, *said);
    const std::vector<QueueFigures>& queues = input.snapshot.queue_figures;
    if (queues.empty()) {
        screen += write_soft_note(std::string(translate(language, "No queues, so nothing to watch.")));
    } else {
        write_board(queues, language, screen);
    }
}

}  // namespace quolix
