// The Calls area written from snapshots made in memory: the report sheet, the choice of calls and
// its spreadsheet link, the figures of the matching calls and the calls one by one.

#include "screens/calls.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::read_widget_text;
using testing::RfwValue;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;
using quolix::testing::de;

WidgetTextReading calls_of(const ScreenInput& input, const FormValues& form = {},
                           const std::optional<std::string>& said = std::nullopt, Language language = en) {
    return testing::read_area(input, AreaKind::calls, form, said, language);
}

// The root's children and the children of each container, by widget name and its title, label
// or text, the children indented by two blanks: "Head Calls", "  Sheet The report by mail".
Texts outline(const WidgetTextReading& reading) {
    const auto name_of = [](const RfwValue& w) {
        for (const char* key : {"title", "label", "legend", "text"}) {
            if (const std::string text = w.text_of(key); text != "(absent)") return w.text + " " + text;
        }
        return w.text;
    };
    Texts out;
    for (const RfwValue& w : reading.widgets) {
        out.push_back(name_of(w));
        for (const RfwValue& child : w.children()) out.push_back("  " + name_of(child));
    }
    return out;
}

const RfwValue* widget_named(const WidgetTextReading& reading, std::string_view widget, std::string_view key,
                             std::string_view text) {
    for (const auto* found : find_widgets(reading, widget)) {
        if (found->text_of(key) == text) return found;
    }
    return nullptr;
}

CallRow call(std::string started) { return CallRow{.from_number = "0301", .dialled = "10", .started = std::move(started)}; }

// A snapshot whose counts say `matched` calls match, of which the list holds the first `listed`.
ScreenInput listing(std::int64_t matched, std::size_t listed) {
    ScreenInput input;
    for (std::size_t i = 0; i < listed; ++i) input.snapshot.call_list.push_back(call("01.02. 09:00"));
    input.snapshot.call_counts.matched = matched;
    input.snapshot.call_counts.listed = listed;
    input.snapshot.call_counts.figures.totals.calls = matched;
    return input;
}

TEST(CallsLink, EncodesEveryValueByteByByteUnderThePublicAddress) {
    const FormValues offered = {{"calls_since", "30"}, {"calls_only", "answered"}, {"calls_queue", "700"},
                                {"calls_filter", "Anna-B._~9"}};
    struct Case {
        const char* name;
        std::string public_url;
        FormValues form;
        std::string want;
    } cases[] = {
        {"no slash at the end", "https://pbx.example.org", offered,
         "https://pbx.example.org/api/calls.csv?since=30&only=answered&queue=700&filter=Anna-B._~9"},
        {"one slash", "https://pbx.example.org/", {}, "https://pbx.example.org/api/calls.csv?since=&only=&queue=&filter="},
        {"two slashes", "https://pbx.example.org//", {}, "https://pbx.example.org/api/calls.csv?since=&only=&queue=&filter="},
        {"no public address", "", {}, "/api/calls.csv?since=&only=&queue=&filter="},
        {"a blank, an ampersand and an umlaut in the search", "https://pbx.example.org//",
         {{"calls_since", "30"}, {"calls_only", "answered"}, {"calls_filter", "a b&ü"}},
         "https://pbx.example.org/api/calls.csv?since=30&only=answered&queue=&filter=a%20b%26%C3%BC"},
        {"what would add or end a parameter, in every value", "h",
         {{"calls_since", "7&only=all"}, {"calls_only", "x#y"}, {"calls_queue", "7 0=0"}, {"calls_filter", "+/?%"}},
         "h/api/calls.csv?since=7%26only%3Dall&only=x%23y&queue=7%200%3D0&filter=%2B%2F%3F%25"},
        {"bytes that are not UTF-8", "h", {{"calls_filter", std::string("\xff\x01", 2)}},
         "h/api/calls.csv?since=&only=&queue=&filter=%FF%01"},
    };
    for (const auto& c : cases) EXPECT_EQ(calls_spreadsheet_link(c.public_url, c.form), c.want) << c.name;

    // The offered values of the span and the kind come out as they are.
    for (const char* since : {"today", "7", "30", "all"}) {
        for (const char* only : {"all", "answered", "missed", "abandoned", "recorded"}) {
            EXPECT_EQ(calls_spreadsheet_link("", {{"calls_since", since}, {"calls_only", only}}),
                      std::string("/api/calls.csv?since=") + since + "&only=" + only + "&queue=&filter=");
        }
    }
}

TEST(CallRows, EachCallInWordsWithItsToneAndLink) {
    const std::string listen = "recorded, tap to listen";
    struct Case {
        const char* name;
        CallRow call;
        Texts cells;
        const char* tone;
        std::optional<std::string> url;
    } cases[] = {
        {"nobody picked up, no caller, no number, nothing known", {}, {"", "unknown caller", "?", "", "", "", "", "nobody picked up"},
         "ringing", std::nullopt},
        {"answered by 12 after a wait in 800, recorded",
         {.from_number = "0301", .dialled = "10", .answered_by = "12", .answered = true, .talk_ms = 75'000,
          .started = "03.02. 09:15", .recording = "1700000000.12", .queue = "800", .waited_ms = 75'999},
         {"03.02. 09:15", "0301", "10", "12", "1:15 in 800", "1:15", listen, "answered"}, "ready",
         "https://pbx.example.org/api/recording/1700000000.12"},
        {"through a queue without a known wait", {.from_number = "0301", .queue = "800", .waited_ms = std::nullopt},
         {"", "0301", "?", "", "in 800", "", "", "nobody picked up"}, "ringing", std::nullopt},
        {"a wait under a minute", {.queue = "800", .waited_ms = 59'999},
         {"", "unknown caller", "?", "", "59s in 800", "", "", "nobody picked up"}, "ringing", std::nullopt},
        {"answered and also given up: it gave up",
         {.answered_by = "12", .answered = true, .talk_ms = 3'605'000, .abandoned = true},
         {"", "unknown caller", "?", "12", "", "60:05", "", "gave up waiting"}, "live", std::nullopt},
        {"who answered is not shown for a call nobody answered", {.answered_by = "12", .talk_ms = 60'000},
         {"", "unknown caller", "?", "", "", "1:00", "", "nobody picked up"}, "ringing", std::nullopt},
        {"given up in the second of two queues, after both waits",
         {.queue = "707", .waited_ms = 12'000, .abandoned = true, .queues = {"706", "707"}},
         {"", "unknown caller", "?", "", "12s in 706, 707", "", "", "gave up waiting"}, "live", std::nullopt},
        {"ended where it came back round", {.from_number = "0301", .dialled = "671", .circle = "671"},
         {"", "0301", "671", "", "", "", "", "went round in a circle"}, "ringing", std::nullopt},
        {"answered before it came back round", {.answered_by = "12", .answered = true, .circle = "876"},
         {"", "unknown caller", "?", "12", "", "", "", "answered"}, "ready", std::nullopt},
        {"a recording id is one path segment", {.recording = "a/b c"},
         {"", "unknown caller", "?", "", "", "", listen, "nobody picked up"}, "ringing",
         "https://pbx.example.org/api/recording/a%2Fb%20c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TableRow> rows = call_rows({c.call}, en, "https://pbx.example.org//");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, c.cells);
        EXPECT_EQ(rows[0].tone, c.tone);
        EXPECT_EQ(rows[0].url, c.url);
        EXPECT_EQ(rows[0].area, std::nullopt) << "a call opens nothing";
    }
    const auto rows = call_rows({CallRow{.recording = "c1"}}, en, "");
    EXPECT_EQ(rows[0].url, "/api/recording/c1") << "without a public address the link starts at /api/";
    const auto german = call_rows({CallRow{.recording = "c1", .queue = "800"}}, de, "");
    EXPECT_EQ(german[0].cells, (Texts{"", "unbekannter Anrufer", "?", "", "in 800", "", "aufgenommen, zum Anhören tippen",
                                      "niemand ging ran"}));
    EXPECT_EQ(call_rows({CallRow{.circle = "671"}}, de, "")[0].cells.back(), "lief im Kreis");
}

TEST(WaitingRows, OneRowPerQueueThatOpensIt) {
    const std::vector<QueueTotalsRow> queues = {
        {.number = "700", .label = "Support", .calls = 12, .answered = 10, .abandoned = 2, .average_wait = 59, .longest_wait = 60},
        {.number = "800", .label = "", .calls = 3, .answered = 3, .abandoned = 0, .average_wait = 0, .longest_wait = 3'605},
    };
    const auto rows = waiting_rows(queues, en);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (Texts{"700 · Support", "12", "10", "2", "59s", "1:00", "gave up"}));
    EXPECT_EQ(rows[0].tone, "live");
    EXPECT_EQ(rows[0].area, "queue:700");
    EXPECT_EQ(rows[1].cells, (Texts{"800", "3", "3", "0", "0s", "60:05", ""}));
    EXPECT_EQ(rows[1].tone, std::nullopt);
    EXPECT_EQ(rows[1].area, "queue:800");
    EXPECT_EQ(rows[1].url, std::nullopt);

    Options options = {{"", "Any queue, or none"}};
    join_label_details(options, {QueueRecord{.number = "700", .label = "Support"}, QueueRecord{.number = "800"}});
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[1].value + "=" + options[1].label, "700=700 · Support");
    EXPECT_EQ(options[2].value + "=" + options[2].label, "800=800");
}

TEST(CallsArea, TheReportSheetFromWhatIsStoredAndWhatCameBack) {
    struct Case {
        const char* name;
        ReportSetup report;
        FormValues form;
        bool open;
        Texts facts;       // legend=value
        Texts fields;      // name=value
        std::string when;  // the How often choice's value, "(absent)" for none
        std::size_t options;
    } cases[] = {
        {"daily at 7", {.mail = "a@example.org, b@example.org", .when = "daily", .hour = "7"}, {}, false,
         {"Goes out=every day at 7:00 to a@example.org, b@example.org"},
         {"report_mail=a@example.org, b@example.org", "report_hour=7"}, "daily", 3},
        {"weekly, sent and attempted the same day", {.mail = "a@x", .when = "weekly", .hour = "18", .sent_at = "2026-02-02", .out_at = "2026-02-02"},
         {}, false, {"Goes out=every Monday at 18:00 to a@x", "Last sent=2026-02-02"}, {"report_mail=a@x", "report_hour=18"},
         "weekly", 3},
        {"attempted but never sent", {.when = "off", .hour = "7", .sent_at = "2026-02-03"}, {}, false,
         {"Goes out=never by itself", "Last attempt=2026-02-03, and none of it went out"}, {"report_mail=", "report_hour=7"},
         "off", 3},
        {"sent once, attempted since",
         {.when = "", .hour = "7", .sent_at = "2026-02-03", .out_at = "2026-02-02"}, {}, false,
         {"Goes out=never by itself", "Last sent=2026-02-02", "Last attempt=2026-02-03, and none of it went out"},
         {"report_mail=", "report_hour=7"}, "(absent)", 3},
        {"a stored word of its own is offered and marked", {.mail = "a@x", .when = "monthly", .hour = "7"}, {}, false,
         {"Goes out=never by itself"}, {"report_mail=a@x", "report_hour=7"}, "monthly", 4},
        {"a refused form comes back open, an empty address over the stored one",
         {.mail = "a@x", .when = "daily", .hour = "7"},
         {{"report_mail", ""}, {"report_when", "weekly"}, {"report_hour", "25"}}, true,
         {"Goes out=every day at 7:00 to a@x"}, {"report_mail=", "report_hour=25"}, "weekly", 3},
        {"the filter's values alone leave it closed", {.when = "off", .hour = "7"}, {{"calls_since", "30"}}, false,
         {"Goes out=never by itself"}, {"report_mail=", "report_hour=7"}, "off", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.report = c.report;
        const auto reading = calls_of(input, c.form);
        const RfwValue* sheet = widget_named(reading, "Sheet", "label", "Report by mail");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->member("open") != nullptr, c.open);
        EXPECT_EQ(sheet->member("primary"), nullptr);
        Texts facts, fields;
        for (const RfwValue& child : sheet->children()) {
            if (child.text == "Fact") facts.push_back(child.text_of("legend") + "=" + child.text_of("value"));
            if (child.text != "Field") continue;
            const std::string value = child.text_of("value");
            fields.push_back(child.text_of("name") + "=" + (value == "(absent)" ? "" : value));
        }
        EXPECT_EQ(facts, c.facts);
        EXPECT_EQ(fields, c.fields);
        const RfwValue* how_often = widget_named(reading, "Choice", "name", "report_when");
        ASSERT_NE(how_often, nullptr);
        EXPECT_EQ(how_often->text_of("value"), c.when);
        EXPECT_EQ(how_often->member("options")->items.size(), c.options);
    }
}

TEST(CallsArea, TheSentenceStandsInTheOpenSheetOrAfterTheHead) {
    ScreenInput input;
    input.snapshot.report = {.when = "off", .hour = "7"};
    const std::string said = "That hour is not one of 0 to 23.";

    const auto refused = outline(calls_of(input, {{"report_hour", "25"}}, said));
    EXPECT_EQ(Texts(refused.begin(), refused.begin() + 4),
              (Texts{"Head Calls", "  Sheet The report by mail", "Section Which calls", "  Choice When"}));
    const auto open_reading = calls_of(input, {{"report_hour", "25"}}, said);
    const auto sheet = find_widgets(open_reading, "Sheet");
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0]->children().front().text_of("text"), said);

    EXPECT_EQ(outline(calls_of(input, {}, said)),
              (Texts{"Head Calls",
                     "  Sheet The report by mail",
                     "Note " + said,
                     "Section Which calls",
                     "  Choice When",
                     "  Choice Only",
                     "  Choice Through",
                     "  Field Number or name",
                     "  Action Find",
                     "  Line Download as a spreadsheet",
                     "Section In that time",
                     "  Note No call matches.",
                     "Section The calls",
                     "  Note No call matches."}));
    const auto closed_reading = calls_of(input, {}, said);
    const auto closed = find_widgets(closed_reading, "Sheet");
    EXPECT_EQ(closed[0]->children().front().text, "Fact") << "no sentence inside a closed sheet";
}

TEST(CallsArea, TheFilterShowsOnlyWhatCameBack) {
    ScreenInput input;
    input.snapshot.queues = {QueueRecord{.number = "700", .label = "Support"}};
    input.public_url = "https://pbx.example.org/";
    struct Case {
        const char* name;
        FormValues form;
        Texts values;  // since, only, queue, the search field
        std::string link;
    } cases[] = {
        {"nothing came back: nothing is marked", {}, {"(absent)", "(absent)", "(absent)", "(absent)"},
         "https://pbx.example.org/api/calls.csv?since=&only=&queue=&filter="},
        {"a find came back",
         {{"calls_since", "today"}, {"calls_only", "missed"}, {"calls_queue", "700"}, {"calls_filter", "Anna B"}},
         {"today", "missed", "700", "Anna B"}, "https://pbx.example.org/api/calls.csv?since=today&only=missed&queue=700&filter=Anna%20B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = calls_of(input, c.form);
        Texts values;
        for (const char* name : {"calls_since", "calls_only", "calls_queue"}) {
            const RfwValue* choice = widget_named(reading, "Choice", "name", name);
            ASSERT_NE(choice, nullptr) << name;
            values.push_back(choice->text_of("value"));
        }
        values.push_back(widget_named(reading, "Field", "name", "calls_filter")->text_of("value"));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(widget_named(reading, "Line", "title", "Download as a spreadsheet")->text_of("url"), c.link);
        const RfwValue* through = widget_named(reading, "Choice", "name", "calls_queue");
        ASSERT_EQ(through->member("options")->items.size(), 2u);
        EXPECT_EQ(through->member("options")->items[0].text_of("label"), "Any queue, or none");
        EXPECT_EQ(through->member("options")->items[1].text_of("label"), "700 · Support");
        const RfwValue* find = widget_named(reading, "Action", "label", "Find");
        EXPECT_EQ(find->member("onTap")->text, "calls.find");
    }
}

TEST(CallsArea, TheFiguresOfTheMatchingCalls) {
    struct Case {
        const char* name;
        TotalsRow totals;
        std::vector<AnsweredByRow> answerers;
        Texts tiles;  // legend=value (caption) tone
    } cases[] = {
        {"10 of 12 answered, nobody waited",
         {.calls = 12, .answered = 10, .missed = 2},
         {{"12", 1}, {"21", 2}},
         {"Calls=12 () ", "Answered=10 of 12 (83%) ", "Nobody picked up=2 () ringing", "Answered by=12 (1 call) ",
          "Answered by=21 (2 calls) "}},
        {"all answered, some waited", {.calls = 3, .answered = 3, .average_wait = 5, .longest_wait = 61}, {},
         {"Calls=3 () ", "Answered=3 of 3 (100%) ", "Waiting=5s (1:01 at worst) "}},
        {"somebody gave up: the longest wait, whatever the average",
         {.calls = 4, .answered = 0, .missed = 0, .abandoned = 4, .average_wait = 30, .longest_wait = 59}, {},
         {"Calls=4 () ", "Answered=0 of 4 (0%) ", "Gave up waiting=4 (longest wait 59s) live"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInput input;
        input.snapshot.call_counts.figures.totals = c.totals;
        input.snapshot.call_counts.figures.answered_by = c.answerers;
        const auto reading = calls_of(input);
        const auto grids = find_widgets(reading, "Grid");
        ASSERT_EQ(grids.size(), 1u);
        EXPECT_EQ(grids[0]->member("minimum")->text, "170.0");
        Texts tiles;
        for (const RfwValue& tile : grids[0]->children()) {
            const std::string caption = tile.text_of("caption");
            const std::string tone = tile.text_of("tone");
            tiles.push_back(tile.text_of("legend") + "=" + tile.text_of("value") + " (" +
                            (caption == "(absent)" ? "" : caption) + ") " + (tone == "(absent)" ? "" : tone));
            EXPECT_EQ(tile.member("onTap"), nullptr) << "the figures open nothing";
        }
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_TRUE(find_widgets(reading, "Table").empty()) << "no queue, no call listed";
    }
}

TEST(CallsArea, TheNewestTwoHundredOfMore) {
    struct Case {
        const char* name;
        std::int64_t matched;
        std::size_t listed;
        Texts notes;
    } cases[] = {
        {"250 match", 250, 200, {"The newest 200 of 250. Narrow it down, or download all of them."}},
        {"200 match", 200, 200, {}},
        {"3 match", 3, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = calls_of(listing(c.matched, c.listed));
        const RfwValue* section = widget_named(reading, "Section", "title", "The calls");
        ASSERT_NE(section, nullptr);
        Texts notes;
        std::size_t rows = 0;
        for (const RfwValue& child : section->children()) {
            if (child.text == "Note") notes.push_back(child.text_of("text"));
            if (child.text == "Table") rows = child.member("rows")->items.size();
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(rows, c.listed);
    }
    const auto german = calls_of(listing(250, 200), {}, std::nullopt, de);
    EXPECT_NE(widget_named(german, "Note", "text",
                           "Die neuesten 200 von 250. Grenze die Suche ein oder lade alle herunter."),
              nullptr);
}

TEST(CallsArea, QueuesOfTheMatchingCallsInATable) {
    ScreenInput input = listing(5, 1);
    input.snapshot.call_counts.queues = {{.number = "700", .label = "Support", .calls = 5, .answered = 4, .abandoned = 1}};
    const auto reading = calls_of(input);
    const RfwValue* section = widget_named(reading, "Section", "title", "In that time");
    ASSERT_NE(section, nullptr);
    Texts inside;
    for (const RfwValue& child : section->children()) inside.push_back(child.text);
    EXPECT_EQ(inside, (Texts{"Grid", "Table"}));
    const RfwValue& table = section->children().back();
    Texts columns;
    for (const RfwValue& column : table.member("columns")->items) {
        const std::string kind = column.text_of("kind");
        columns.push_back(column.text_of("label") + ":" + (kind == "(absent)" ? "text" : kind));
    }
    EXPECT_EQ(columns, (Texts{"Queue:figure", "Calls:figure", "Answered:figure", "Gave up:figure",
                              "Waited on average:figure", "At worst:figure", "State:chip"}));
}

TEST(CallsArea, InGerman) {
    ScreenInput input = listing(1, 1);
    input.snapshot.report = {.mail = "a@x", .when = "daily", .hour = "7"};
    const auto reading = calls_of(input, {}, std::nullopt, de);
    EXPECT_EQ(find_widgets(reading, "Head")[0]->text_of("title"), "Anrufe");
    EXPECT_NE(widget_named(reading, "Fact", "value", "jeden Tag um 7:00 Uhr an a@x"), nullptr);
    EXPECT_NE(widget_named(reading, "Section", "title", "Welche Anrufe"), nullptr);
    EXPECT_NE(widget_named(reading, "Line", "title", "Als Tabelle herunterladen"), nullptr);
    EXPECT_NE(widget_named(reading, "Tile", "value", "0 von 1"), nullptr);
}

}  // namespace
}  // namespace quolix
