#include "surface/widgets.hpp"

#include <utility>

#include <gtest/gtest.h>

#include "core/json_text.hpp"
#include "support/languages.hpp"
#include "surface/screen_text.hpp"
#include "surface/table_writer.hpp"

#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::expect_widget_text_ok;
using testing::in_root;

using quolix::testing::en;
using quolix::testing::de;

// How a golden line is run through the checker: a leaf stands alone in the root, a container's
// opening line is closed at once.
enum class Checked { leaf, container };

struct Golden {
    const char* name;
    std::string got;
    std::string want;
    Checked checked = Checked::leaf;
};

void expect_golden(const std::vector<Golden>& rows) {
    for (const auto& row : rows) {
        EXPECT_EQ(row.got, row.want) << row.name;
        SCOPED_TRACE(row.name);
        expect_widget_text_ok(in_root(row.checked == Checked::container ? row.got + "  ]),\n" : row.got));
    }
}

TEST(Widgets, Containers) {
    const Area overview = Area::of(AreaKind::overview);
    expect_golden({
        {"head", write_head("Extensions"), "  Head(title: \"Extensions\", children: [\n", Checked::container},
        {"head with subtitle and crumb", write_head("12", "Anna", Crumb{"Extensions", "extensions"}),
         "  Head(title: \"12\", subtitle: \"Anna\", crumb: { label: \"Extensions\", onTap: event \"open\" { \"area\": \"extensions\" } }, children: [\n",
         Checked::container},
        {"head with an empty subtitle writes it", write_head("T", ""), "  Head(title: \"T\", subtitle: \"\", children: [\n", Checked::container},
        {"area head leads to its parent", write_area_head(de, "Calls", std::nullopt, overview),
         "  Head(title: \"Anrufe\", crumb: { label: \"Verwaltung\", onTap: event \"open\" { \"area\": \"\" } }, children: [\n",
         Checked::container},
        {"area head with subtitle, no parent", write_area_head(en, "Calls", "Number"),
         "  Head(title: \"Calls\", subtitle: \"Number\", children: [\n", Checked::container},
        {"section", write_section("Today"), "  Section(title: \"Today\", children: [\n", Checked::container},
        {"sheet primary and open", write_sheet(de, "Queues", "Number", std::nullopt, SheetRole::primary, SheetState::open),
         "  Sheet(label: \"Warteschlangen\", title: \"Nummer\", primary: true, open: true, cancel: \"Abbrechen\", children: [\n",
         Checked::container},
        {"sheet closed with subtitle", write_sheet(en, "L", "T", "S", SheetRole::secondary, SheetState::closed),
         "  Sheet(label: \"L\", title: \"T\", subtitle: \"S\", cancel: \"Cancel\", children: [\n", Checked::container},
        {"danger", write_danger(de, "Calls"), "  Danger(text: \"Anrufe\", children: [\n", Checked::container},
        {"grid", write_grid(190), "  Grid(minimum: 190.0, children: [\n", Checked::container},
        {"facts", write_facts(), "  Facts(children: [\n", Checked::container},
    });
    EXPECT_EQ(write_close(), "  ]),\n");
}

TEST(Widgets, Lines) {
    const Tap open_twelve{"open", "area", "extension:12"};
    expect_golden({
        {"line", write_line("Anna"), "    Line(title: \"Anna\"),\n"},
        {"line with every part", write_line("12", "Anna", "3", LineState{"ready", "registered"}, open_twelve),
         "    Line(title: \"12\", subtitle: \"Anna\", figure: \"3\", state: \"ready\", badge: \"registered\", onTap: event \"open\" { \"area\": \"extension:12\" }),\n"},
        {"line with a tap only", write_line("12", std::nullopt, std::nullopt, std::nullopt, open_twelve),
         "    Line(title: \"12\", onTap: event \"open\" { \"area\": \"extension:12\" }),\n"},
        {"action line translates title, subtitle and badge, not the state",
         write_action_line(de, "Calls", "Waiting", LineState{"off", "registered"}, "wake.toggle", {{"extension", "12"}, {"on", "yes"}}),
         "    Line(title: \"Anrufe\", subtitle: \"Wartend\", state: \"off\", badge: \"angemeldet\", onTap: event \"wake.toggle\" { \"extension\": \"12\", \"on\": \"yes\" }),\n"},
        {"action line without fields", write_action_line(en, "T", std::nullopt, std::nullopt, "first_steps.hide", {}),
         "    Line(title: \"T\", onTap: event \"first_steps.hide\" {  }),\n"},
        {"link line", write_link_line("Call 3", std::nullopt, "/api/recording/3"),
         "    Line(title: \"Call 3\", url: \"/api/recording/3\"),\n"},
        {"link line with subtitle", write_link_line("Call 3", "", "u"), "    Line(title: \"Call 3\", subtitle: \"\", url: \"u\"),\n"},
        {"note translates", write_note(de, "Waiting"), "    Note(text: \"Wartend\", soft: false),\n"},
        {"soft note does not", write_soft_note("Waiting"), "    Note(text: \"Waiting\", soft: true),\n"},
        {"fact with figures", write_fact("Number", "12", FactValue::figures),
         "    Fact(legend: \"Number\", value: \"12\", figures: true),\n"},
        {"fact in words", write_fact("Name", "Anna", FactValue::words), "    Fact(legend: \"Name\", value: \"Anna\", figures: false),\n"},
        {"tile with every part", write_tile(de, "phone", "Waiting", "2", "now", "ringing", Tap{"open", "area", "queues"}),
         "    Tile(value: \"2\", icon: \"phone\", legend: \"Wartend\", caption: \"now\", tone: \"ringing\", onTap: event \"open\" { \"area\": \"queues\" }),\n"},
        {"tile leaves out an empty icon, writes an empty legend", write_tile(en, "", "", "Answered"),
         "    Tile(value: \"Answered\", legend: \"\"),\n"},
        {"action with tone, no fields", write_action("Add", "endpoint.add", "ready", {}),
         "    Action(label: \"Add\", tone: \"ready\", onTap: event \"endpoint.add\" {  }),\n"},
        {"action with fields", write_action("Remove", "endpoint.remove", std::nullopt, {{"extension", "12"}, {"confirm", "ask"}}),
         "    Action(label: \"Remove\", onTap: event \"endpoint.remove\" { \"extension\": \"12\", \"confirm\": \"ask\" }),\n"},
        {"administration action", write_action("‹ Administration", "open", std::nullopt, {{"area", ""}}),
         "    Action(label: \"‹ Administration\", onTap: event \"open\" { \"area\": \"\" }),\n"},
        {"link action", write_link_action("CSV", "/api/calls.csv"), "    Action(label: \"CSV\", url: \"/api/calls.csv\"),\n"},
        {"rule", write_rule(), "    Rule(),\n"},
        {"upload", write_upload("Sound", "sound_file", "A WAV file", ".wav"),
         "    Upload(legend: \"Sound\", name: \"sound_file\", hint: \"A WAV file\", accept: \".wav\"),\n"},
    });
}

TEST(Widgets, ChartsAndTables) {
    expect_golden({
        {"stacked chart, whole numbers as doubles, series labels translated",
         write_chart(de, ChartBars::stacked, {"Mo", "Di"},
                     {ChartSeries{"Answered", "ready", {3, 0}}, ChartSeries{"Missed", "ringing", {-2, 1}},
                      ChartSeries{"Waiting", "live", {0, 9000000000}}}),
         "    Chart(kind: \"bars\", stacked: true, labels: [\"Mo\", \"Di\"], series: ["
         "{ \"label\": \"Angenommen\", \"tone\": \"ready\", \"values\": [3.0, 0.0] }, "
         "{ \"label\": \"Missed\", \"tone\": \"ringing\", \"values\": [-2.0, 1.0] }, "
         "{ \"label\": \"Wartend\", \"tone\": \"live\", \"values\": [0.0, 9000000000.0] }]),\n"},
        {"chart without labels still writes three series",
         write_chart(en, ChartBars::side_by_side, {}, {ChartSeries{"A", "ready", {}}, ChartSeries{"B", "off", {}}, ChartSeries{"C", "live", {}}}),
         "    Chart(kind: \"bars\", stacked: false, labels: [], series: [{ \"label\": \"A\", \"tone\": \"ready\", \"values\": [] }, "
         "{ \"label\": \"B\", \"tone\": \"off\", \"values\": [] }, { \"label\": \"C\", \"tone\": \"live\", \"values\": [] }]),\n"},
        {"table: a text column has no kind, rows with tone, tap and link",
         write_table(de, {{"Number", "text"}, {"Calls", "figure"}},
                     {TableRow{{"12", "3"}}, TableRow{{"13", "0"}, "off", "extension:13", std::nullopt},
                      TableRow{{"Calls", ""}, std::nullopt, std::nullopt, "/api/recording/7"}}),
         "    Table(columns: [{ label: \"Nummer\" }, { label: \"Anrufe\", kind: \"figure\" }], rows: ["
         "{ cells: [\"12\", \"3\"] }, { cells: [\"13\", \"0\"], tone: \"off\", onTap: event \"open\" { \"area\": \"extension:13\" } }, "
         "{ cells: [\"Calls\", \"\"], url: \"/api/recording/7\" }]),\n"},
        {"empty table", write_table(en, {}, {}), "    Table(columns: [], rows: []),\n"},
    });
}

// A table written straight into a reply's JSON string is its text escaped as such, byte for byte,
// whether its rows hold only plain texts or texts that either form escapes, and however long.
TEST(Widgets, ATableWrittenIntoAReplyIsItsTextEscaped) {
    const std::string long_name(2000, 'x');
    const struct {
        const char* name;
        std::vector<TableRow> rows;
    } cases[] = {
        {"plain rows with and without tone, tap and link",
         {TableRow{{"12", "3"}}, TableRow{{"13", "0"}, "off", "extension:13", std::nullopt},
          TableRow{{"Calls", ""}, std::nullopt, std::nullopt, "/api/recording/7"}}},
        {"quotes, backslashes, tabs and line breaks", {TableRow{{"\"Chef\" \\ Büro", "a\tb\nc\r"}, "off", "extension:1\"2"}}},
        {"UTF-8, control characters and bytes that are not UTF-8",
         {TableRow{{"Ännchen Öztürk 📞", std::string("nul\0byte", 8), "\x01\x7f"}}, TableRow{{"bad \xff\xc3"}, "\xfe"}}},
        {"a row longer than one piece", {TableRow{{"1", long_name}, "ready", "extension:1"}, TableRow{{"2"}}}},
        {"a row without cells", {TableRow{{}, "off"}, TableRow{{"3"}}}},
    };
    for (const auto& c : cases) {
        std::string plain;
        std::string json;
        for (auto [out, form] : {std::pair{&plain, ScreenText::Form::plain}, std::pair{&json, ScreenText::Form::json_string}}) {
            ScreenText text(*out, form);
            TableWriter table(text, en, {{"Number", "figure"}, {"Name", "text"}});
            for (const auto& row : c.rows) table.row(row.cells, row.tone, row.area, row.url);
            table.finish();
        }
        std::string escaped;
        append_json_string_inside(escaped, plain);
        EXPECT_EQ(json, escaped) << c.name;
        EXPECT_EQ(plain, write_table(en, {{"Number", "figure"}, {"Name", "text"}}, c.rows)) << c.name;
    }
}

TEST(Widgets, FieldsAndChoices) {
    const Options plans{{"a", "off"}, {"b", "Waiting"}};
    const FormValues none;
    const FormValues empty_plan{{"plan", ""}};
    const FormValues chosen_plan{{"plan", "b"}};
    const Options often{{"off", "off"}, {"daily", "daily"}, {"weekly", "weekly"}};
    const std::string often_options =
        "{ \"value\": \"off\", \"label\": \"off\" }, { \"value\": \"daily\", \"label\": \"daily\" }, "
        "{ \"value\": \"weekly\", \"label\": \"weekly\" }";
    expect_golden({
        {"field writes its value before its hint", write_field("Name", "display_name", "Who sits there", "Anna"),
         "    Field(legend: \"Name\", name: \"display_name\", value: \"Anna\", hint: \"Who sits there\"),\n"},
        {"field leaves out an empty value and hint", write_field("Name", "display_name", "", ""),
         "    Field(legend: \"Name\", name: \"display_name\"),\n"},
        {"choice writes its hint before its value", write_choice("Plan", "plan", "How", "None", plans, "b"),
         "    Choice(legend: \"Plan\", name: \"plan\", hint: \"How\", value: \"b\", options: [{ \"value\": \"a\", \"label\": \"off\" }, "
         "{ \"value\": \"b\", \"label\": \"Waiting\" }]),\n"},
        {"choice without options is a soft note", write_choice("Plan", "plan", "How", "No trunks yet", {}, "b"),
         "    Note(text: \"No trunks yet\", soft: true),\n"},
        {"choice without options or sentence", write_choice("Plan", "plan", "", "", {}, ""), "    Note(text: \"\", soft: true),\n"},
        {"form choice translates, no value when the form lacks the name",
         write_form_choice(Form{none, de}, "Number", "plan", "How often", "None", plans),
         "    Choice(legend: \"Nummer\", name: \"plan\", hint: \"Wie oft\", options: [{ \"value\": \"a\", \"label\": \"aus\" }, "
         "{ \"value\": \"b\", \"label\": \"Wartend\" }]),\n"},
        {"form choice with an empty form value writes none", write_form_choice(Form{empty_plan, en}, "Plan", "plan", "", "", plans),
         "    Choice(legend: \"Plan\", name: \"plan\", options: [{ \"value\": \"a\", \"label\": \"off\" }, { \"value\": \"b\", \"label\": \"Waiting\" }]),\n"},
        {"form choice with the form's value", write_form_choice(Form{chosen_plan, en}, "Plan", "plan", "", "", plans),
         "    Choice(legend: \"Plan\", name: \"plan\", value: \"b\", options: [{ \"value\": \"a\", \"label\": \"off\" }, { \"value\": \"b\", \"label\": \"Waiting\" }]),\n"},
        {"form choice without options says so, translated", write_form_choice(Form{none, de}, "Plan", "plan", "", "Waiting", {}),
         "    Note(text: \"Wartend\", soft: true),\n"},
        {"current choice offers a current value no option has", write_current_choice(Form{none, en}, "When", "when", "", "monthly", often),
         "    Choice(legend: \"When\", name: \"when\", value: \"monthly\", options: [" + often_options +
             ", { \"value\": \"monthly\", \"label\": \"monthly\" }]),\n"},
        {"current choice that an option has", write_current_choice(Form{none, de}, "When", "when", "", "off", often),
         "    Choice(legend: \"Wann\", name: \"when\", value: \"off\", options: [{ \"value\": \"off\", \"label\": \"aus\" }, "
         "{ \"value\": \"daily\", \"label\": \"daily\" }, { \"value\": \"weekly\", \"label\": \"weekly\" }]),\n"},
        {"current choice: the form's empty value wins", write_current_choice(Form{FormValues{{"when", ""}}, en}, "When", "when", "", "monthly", often),
         "    Choice(legend: \"When\", name: \"when\", options: [" + often_options + ", { \"value\": \"monthly\", \"label\": \"monthly\" }]),\n"},
        {"current choice: the form's value wins", write_current_choice(Form{FormValues{{"when", "daily"}}, en}, "When", "when", "", "", often),
         "    Choice(legend: \"When\", name: \"when\", value: \"daily\", options: [" + often_options + "]),\n"},
    });
}

TEST(Widgets, EscapingAndTheRoot) {
    EXPECT_EQ(escape_widget_text("a\"\\b\nc"), "a\\\"\\\\b c");
    EXPECT_EQ(escape_widget_text("\t\r\n\x01\xC3\xA4\xFF"), "   \x01\xC3\xA4\xFF") << "only TAB, CR and LF change";
    EXPECT_EQ(quote_widget_text(""), "\"\"");
    EXPECT_EQ(root_text(""), "import core.widgets;\nimport ruvato;\n\nwidget root = Column(children: [\n]);\n");
    expect_widget_text_ok(root_text(""));
    expect_widget_text_ok(root_text(write_section("A") + write_head("B") + write_sheet(en, "L", "T", std::nullopt, SheetRole::secondary, SheetState::open) +
                                    write_field("F", "f", "", "") + write_close() + write_close() + write_grid(1) + write_facts() +
                                    write_fact("a", "b", FactValue::words) + write_close() + write_close() + write_close()));
}

}  // namespace
}  // namespace quolix
