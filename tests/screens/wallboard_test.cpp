// The Wallboard written from queue figures made in memory: the rows and their tones, the service
// level, and the board with and without a named person.

#include "screens/wallboard.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "screens/build_screen.hpp"
#include "support/languages.hpp"
#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::read_widget_text;
using testing::RfwValue;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;
using quolix::testing::de;

// Reads the board with an empty form, so the result depends only on the snapshot, the message and
// the language.
WidgetTextReading board_of(const ScreenInput& input, const std::optional<std::string>& said = std::nullopt,
                           Language language = en) {
    return testing::read_area(input, AreaKind::board, {}, said, language);
}

// Names of the root widgets in order, enough to tell which blocks were written without looking
// inside them.
Texts root_names(const WidgetTextReading& reading) {
    Texts names;
    for (const RfwValue& w : reading.widgets) names.push_back(w.text);
    return names;
}

// Fixes the number and the 20 seconds, so a case varies only the four values that decide the tone
// and the service text.
QueueFigures figures(std::int64_t waiting, std::int64_t free, std::int64_t answered, std::int64_t in_time) {
    return QueueFigures{.number = "700", .waiting = waiting, .free = free, .answered = answered, .in_time = in_time,
                        .service_seconds = 20};
}

// The tone is live when somebody waits and nobody is free, or when calls were answered and fewer
// than 80% of them in time. Otherwise it is ringing while somebody waits, ready when calls were
// answered, and off when none were. The share is cut down, not rounded: 2 of 3 is 66.7% and shows
// as 66%. With nothing answered there is no share, so a poor service level cannot turn the row
// live.
TEST(QueueFigureRows, TheToneByWhoWaitsWhoIsFreeAndTheServiceLevel) {
    struct Case {
        const char* name;
        QueueFigures queue;
        const char* tone;
        const char* service;
    } cases[] = {
        {"nobody waiting, nothing answered", figures(0, 2, 0, 0), "off", "none answered yet, within 20s"},
        {"nobody waiting, 80%", figures(0, 0, 5, 4), "ready", "80% within 20s"},
        {"nobody waiting, 79%", figures(0, 3, 100, 79), "live", "79% within 20s"},
        {"nobody waiting, 75%", figures(0, 3, 4, 3), "live", "75% within 20s"},
        {"waiting, nobody free", figures(3, 0, 0, 0), "live", "none answered yet, within 20s"},
        {"waiting, nobody free, a good day", figures(3, 0, 10, 10), "live", "100% within 20s"},
        {"waiting, somebody free, nothing answered", figures(3, 1, 0, 0), "ringing", "none answered yet, within 20s"},
        {"waiting, somebody free, 80%", figures(1, 1, 10, 8), "ringing", "80% within 20s"},
        {"waiting, somebody free, 79%", figures(1, 1, 100, 79), "live", "79% within 20s"},
        {"2 of 3 in time is 66%", figures(0, 1, 3, 2), "live", "66% within 20s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = queue_figure_rows({c.queue}, en);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].tone, c.tone);
        // The service level is the last cell of a row, matching the last column of the table.
        EXPECT_EQ(rows[0].cells.back(), c.service);
        EXPECT_EQ(rows[0].area, "queue:700");
        // A row leads to its queue by area and carries no url.
        EXPECT_EQ(rows[0].url, std::nullopt);
    }
}

// The two queues sit on either side of a minute: 59 is written as "59s" and 61 as "1:01". The
// second has no label, so its first cell is the number alone without the separating dot. It also
// answered nothing, which gives the sentence in place of a percentage.
TEST(QueueFigureRows, TheCells) {
    const std::vector<QueueFigures> queues = {
        {.number = "700", .label = "Support", .waiting = 2, .free = 1, .busy = 3, .paused = 4, .answered = 5,
         .abandoned = 6, .average_wait = 59, .in_time = 5, .service_seconds = 30},
        {.number = "800", .label = "", .average_wait = 61, .service_seconds = 20},
    };
    const auto rows = queue_figure_rows(queues, en);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (Texts{"700 · Support", "2", "1", "3 on a call · 4 paused", "5", "6", "59s", "100% within 30s"}));
    EXPECT_EQ(rows[1].cells, (Texts{"800", "0", "0", "0 on a call · 0 paused", "0", "0", "1:01", "none answered yet, within 20s"}));
    // Only the words change with the language; numbers and times stay the same.
    EXPECT_EQ(queue_figure_rows(queues, de)[1].cells,
              (Texts{"800", "0", "0", "0 im Gespräch · 0 in Pause", "0", "0", "1:01", "noch keiner angenommen, innerhalb 20 s"}));
}

// Whether the board is for a person is read from first_steps in the snapshot. With a person the
// subtitle says that a row opens the queue and there is no button; without one it says the board
// does not refresh itself, and a Refresh button is there to do it.
TEST(Wallboard, WithAndWithoutAPerson) {
    const std::string subtitle =
        "What the queues are doing right now, and how today has gone. Who is waiting and who is free is what Asterisk "
        "last said; the counts are today's calls. ";
    struct Case {
        const char* name;
        bool person;
        std::string subtitle;
        bool refresh;
    } cases[] = {
        {"a person's live board", true, subtitle + "A row opens the queue.", false},
        {"the phone app's or a plugin's board", false, subtitle + "It does not refresh itself, so press the button.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        // The only difference between the two inputs, so the subtitle and the button can depend on
        // nothing else.
        if (c.person) input.snapshot.first_steps = FirstSteps{.username = "anna"};
        input.snapshot.queue_figures = {QueueFigures{.number = "700", .waiting = 1}};
        const auto reading = board_of(input);
        const auto heads = find_widgets(reading, "Head");
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0]->text_of("title"), "Wallboard");
        EXPECT_EQ(heads[0]->text_of("subtitle"), c.subtitle);
        EXPECT_EQ(heads[0]->member("crumb")->member("onTap")->text_of("area"), "");
        ASSERT_EQ(heads[0]->children().size(), c.refresh ? 1u : 0u);
        if (c.refresh) {
            const RfwValue& refresh = heads[0]->children()[0];
            EXPECT_EQ(refresh.text_of("label"), "Refresh");
            EXPECT_EQ(refresh.text_of("tone"), "(absent)");
            // Refreshing is just opening the board again, with its own area as the target.
            EXPECT_EQ(refresh.member("onTap")->text, "open");
            EXPECT_EQ(refresh.member("onTap")->text_of("area"), "board");
        }
        EXPECT_EQ(root_names(reading), (Texts{"Head", "Chart", "Table"}));
    }
}

// Uses two queues with different figures, so a swapped series or a wrong queue order shows up in
// the expected strings.
TEST(Wallboard, TheChartAndTheTable) {
    ScreenInput input;
    input.snapshot.queue_figures = {
        {.number = "700", .label = "Support", .waiting = 2, .answered = 5, .abandoned = 1},
        {.number = "800", .waiting = 0, .answered = 3, .abandoned = 0},
    };
    // The message adds a Note after the Head, which moves the Chart to position 2 and the Table to
    // position 3.
    const auto reading = board_of(input, "Done.");
    EXPECT_EQ(root_names(reading), (Texts{"Head", "Note", "Chart", "Table"}));
    EXPECT_EQ(reading.widgets[1].text_of("text"), "Done.");
    const RfwValue& chart = reading.widgets[2];
    EXPECT_EQ(chart.member("stacked")->flag, false);
    Texts labels;
    for (const RfwValue& label : chart.member("labels")->items) labels.push_back(label.text);
    EXPECT_EQ(labels, (Texts{"700", "800"}));
    Texts series;
    // Folds each series into one string of label, tone and values. The values follow the order of
    // the labels: "2.0 0.0" for waiting means 2 at queue 700 and 0 at queue 800.
    for (const RfwValue& s : chart.member("series")->items) {
        std::string values;
        for (const RfwValue& v : s.member("values")->items) values += " " + v.text;
        series.push_back(s.text_of("label") + " " + s.text_of("tone") + values);
    }
    EXPECT_EQ(series, (Texts{"Waiting now ringing 2.0 0.0", "Answered today ready 5.0 3.0", "Gave up today live 1.0 0.0"}));
    Texts columns;
    for (const RfwValue& column : reading.widgets[3].member("columns")->items) {
        const std::string kind = column.text_of("kind");
        // A column without a kind would be listed as text, which keeps it apart from the named
        // kinds in the comparison.
        columns.push_back(column.text_of("label") + ":" + (kind == "(absent)" ? "text" : kind));
    }
    // Eight columns for the eight cells that TheCells expects. The one with no label holds the
    // line about agents on a call and paused.
    EXPECT_EQ(columns, (Texts{"Queue:figure", "Waiting now:figure", "Agents free:figure", ":sub", "Answered today:figure",
                              "Gave up today:figure", "Average wait today:figure", "Service level:chip"}));
    EXPECT_EQ(reading.widgets[3].member("rows")->items.size(), 2u);
}

// Without queues the chart and the table are left out and a soft note takes their place, in either
// language.
TEST(Wallboard, NoQueuesNothingToWatch) {
    for (const Language language : {en, de}) {
        const auto reading = board_of(ScreenInput{}, std::nullopt, language);
        EXPECT_EQ(root_names(reading), (Texts{"Head", "Note"}));
        EXPECT_EQ(reading.widgets[1].text_of("text"), language == en ? "No queues, so nothing to watch."
                                                                      : "Keine Warteschlangen, also nichts zu beobachten.");
        EXPECT_EQ(reading.widgets[1].member("soft")->flag, true);
    }
}

}  // namespace
}  // namespace quolix
