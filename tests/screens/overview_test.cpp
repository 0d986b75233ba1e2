// The Overview written from snapshots made in memory: the first steps, the tiles, the latest calls,
// the last seven days, what needs attention, what plugins contribute and the end of the screen.

#include "screens/overview.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/command_line.hpp"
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

// Renders the Overview and reads its widget text back into a tree that the caller owns. A reading
// that fails is reported with the raw text, and the test goes on. Pointers found in the tree last
// as long as the returned reading, so tests that look inside a widget keep the reading in a local
// first.
WidgetTextReading overview_of(const ScreenInput& input, const FormValues& form = {}, Language language = en) {
    const ScreenAnswer answer = render_admin_area(input, Area::of(AreaKind::overview), std::nullopt, form, language);
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return reading;
}

// The first tile with the legend wins, and nullptr means there is none. The pointer leads into the
// reading, so it must not outlive it.
const RfwValue* tile_of(const WidgetTextReading& reading, std::string_view legend) {
    for (const auto* tile : find_widgets(reading, "Tile")) {
        // A tile without a legend answers "(absent)" here, so no check for the member is needed
        // before comparing.
        if (tile->text_of("legend") == legend) return tile;
    }
    return nullptr;
}

// The root's children by widget name, a section by its title.
Texts screen_outline(const WidgetTextReading& reading) {
    // Nested widgets are left out: a Grid appears as the bare word, whatever it holds.
    Texts outline;
    for (const auto& w : reading.widgets) {
        outline.push_back(w.text == "Section" || w.text == "Head" ? w.text + " " + w.text_of("title")
                          : w.text == "Action"                    ? w.text + " " + w.text_of("label")
                                                                  : w.text);
    }
    return outline;
}

// Every step done: a person with a password, a trunk, an extension, a phone and https from the
// environment file.
FirstSteps all_done() {
    // The fifth step is done through https_in_environment alone; https_domain stays empty and
    // hidden stays unset.
    return FirstSteps{.username = "anna", .sip_domain = "pbx.example", .password_changed = true, .has_trunks = true,
                      .has_extensions = true, .phone_paired = true, .https_in_environment = true};
}

// A snapshot left as it is has no First steps tile. Storing the steps here is what brings that
// part of the screen in.
ScreenInput with_steps(FirstSteps steps) {
    ScreenInput input;
    input.snapshot.first_steps = std::move(steps);
    return input;
}

// Two questions are kept apart: how many steps are open, which the tile tells, and whether the
// section is shown. A stored hidden value decides the second one outright. Without it, the section
// shows while a step is open.
TEST(Overview, FirstStepsByWhatIsDoneAndWhatIsStored) {
    FirstSteps fresh{.username = "anna", .sip_domain = "pbx.example"};
    FirstSteps four_no_https = all_done();
    four_no_https.https_in_environment = false;
    FirstSteps four_with_domain = four_no_https;
    // A stored domain completes the https step just as the environment does, which takes this from
    // 1 open to done.
    four_with_domain.https_domain = "pbx.example.com";
    // Two of the five steps are set on a copy of fresh, which leaves 5 - 2 = 3 open.
    FirstSteps three_open = fresh;
    three_open.password_changed = true;
    three_open.has_trunks = true;

    struct Case {
        const char* name;
        FirstSteps steps;
        std::optional<bool> hidden;  // as the snapshot reads first_steps_hidden: "yes" is true, any other value false
        bool section;
        const char* tile;
        const char* tone;
        bool tap;  // caption "tap to show them" and the tap that shows them; the end action with them
    } cases[] = {
        {"fresh", fresh, std::nullopt, true, "5 of 5 open", "ringing", false},
        {"all done, https from the environment", all_done(), std::nullopt, false, "done", "ready", true},
        {"four done, no https", four_no_https, std::nullopt, true, "1 of 5 open", "ringing", false},
        {"four done and an https domain", four_with_domain, std::nullopt, false, "done", "ready", true},
        {"shown on purpose with everything done", all_done(), false, true, "done", "ready", false},
        {"hidden with three open", three_open, true, false, "3 of 5 open", "ringing", true},
    };
    // Taken by value, because the hidden setting of the case is written into its steps before they
    // are used.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.steps.hidden = c.hidden;
        EXPECT_EQ(first_steps_shown(c.steps), c.section);
        const auto reading = overview_of(with_steps(c.steps));
        const Texts outline = screen_outline(reading);
        // The section stands above the Head when it is shown; otherwise the Head opens the screen.
        EXPECT_EQ(outline.front(), c.section ? "Section First steps" : "Head Overview") << "the steps come first";
        const RfwValue* tile = tile_of(reading, "First steps");
        // ASSERT stops the test here, since the lines below would go through a null pointer.
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->text_of("value"), c.tile);
        EXPECT_EQ(tile->text_of("tone"), c.tone);
        EXPECT_EQ(tile->text_of("caption"), c.tap ? "tap to show them" : "(absent)");
        if (c.tap) {
            ASSERT_NE(tile->member("onTap"), nullptr);
            EXPECT_EQ(tile->member("onTap")->text, "first_steps.show");
            // The area is present but empty. A tap without one would read "(absent)".
            EXPECT_EQ(tile->member("onTap")->text_of("area"), "");
        } else {
            EXPECT_EQ(tile->member("onTap"), nullptr);
        }
        // The action at the end and the tap on the tile come and go together, both being ways back
        // to a section that is not on the screen.
        EXPECT_EQ(outline.back() == "Action Show the first steps again", c.tap);
    }
}

TEST(Overview, TheStepsOpenTheirPlaces) {
    // One step is done and hidden is unset, so the four open ones keep the section on the screen.
    // The username is needed for the areas of steps 1 and 4, which become "user:anna".
    FirstSteps steps{.username = "anna", .has_trunks = true};
    const auto reading = overview_of(with_steps(steps));
    struct Want {
        const char* title;
        const char* badge;
        const char* area;
    } want[] = {
        {"1. Set your own password", "to do", "user:anna"},
        {"2. Add the trunk", "done", "getting-out"},
        {"3. Add the first extension", "to do", "extensions"},
        {"4. Pair a phone", "to do", "user:anna"},
        {"5. Reach it by name, over https", "to do", ""},
    };
    const auto lines = find_widgets(reading, "Line");
    // The loop indexes want by line, so another count must end the test before it.
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->text_of("title"), want[i].title);
        EXPECT_EQ(lines[i]->text_of("badge"), want[i].badge);
        // The badge is turned into a std::string so that the text is compared; two char pointers
        // would compare addresses.
        EXPECT_EQ(lines[i]->text_of("state"), std::string(want[i].badge) == "done" ? "ready" : "live");
        // A done step keeps its tap: step 2 is done and still opens getting-out. The https step
        // has a tap with an empty area.
        EXPECT_EQ(lines[i]->member("onTap")->text_of("area"), want[i].area);
    }
    // Install asks for the first password at the machine and writes it into no file.
    const std::string password_step = lines[0]->text_of("subtitle");
    EXPECT_EQ(password_step.find("welcome file"), std::string::npos) << password_step;
    EXPECT_NE(password_step.find("typed into quolix install"), std::string::npos) << password_step;
}

TEST(Overview, TheNameAndHttpsParts) {
    struct Case {
        const char* name;
        bool in_environment;
        std::string domain;
        std::string state;
        // What was typed comes back into the fields and leaves the facts alone. In the last case
        // the sip_domain field holds new.example while the fact still says pbx.example.
        FormValues form;
        Texts facts;
        Texts fields;  // name=value of every field
        // https from the environment removes both the https_domain field and the two https
        // actions. "Stop https" follows the stored domain, not the typed one, so it stays when the
        // field was emptied.
        Texts actions;
    } cases[] = {
        {"https from the environment, a certificate state", true, "", "ready until March", {},
         {"Phones register against=pbx.example", "Certificate=ready until March"}, {"sip_domain="},
         {"Rename it", "Hide this"}},
        {"a stored domain", false, "pbx.example.com", "", {},
         {"Phones register against=pbx.example", "Reached by name at=pbx.example.com"},
         {"sip_domain=", "https_domain=pbx.example.com"}, {"Rename it", "Secure it", "Stop https", "Hide this"}},
        {"no domain", false, "", "", {}, {"Phones register against=pbx.example"}, {"sip_domain=", "https_domain="},
         {"Rename it", "Secure it", "Hide this"}},
        {"a refused rename comes back; an empty address typed wins over the stored one", false, "pbx.example.com", "",
         {{"sip_domain", "new.example"}, {"https_domain", ""}},
         {"Phones register against=pbx.example", "Reached by name at=pbx.example.com"},
         {"sip_domain=new.example", "https_domain="}, {"Rename it", "Secure it", "Stop https", "Hide this"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting hidden to false asks for the section outright, so these cases do not rest on how
        // many steps happen to be open.
        FirstSteps steps{.username = "anna", .sip_domain = "pbx.example", .https_domain = c.domain,
                         .https_state = c.state, .https_in_environment = c.in_environment, .hidden = false};
        const auto reading = overview_of(with_steps(steps), c.form);
        Texts facts, fields, actions;
        for (const auto* fact : find_widgets(reading, "Fact")) facts.push_back(fact->text_of("legend") + "=" + fact->text_of("value"));
        for (const auto* field : find_widgets(reading, "Field")) {
            // An absent value and an empty one are folded together, so "sip_domain=" covers both.
            const std::string value = field->text_of("value");
            fields.push_back(field->text_of("name") + "=" + (value == "(absent)" ? "" : value));
        }
        for (const auto* action : find_widgets(reading, "Action")) actions.push_back(action->text_of("label"));
        EXPECT_EQ(facts, c.facts);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(actions, c.actions);
        // Cases without "Stop https" check nothing in this loop; whether the action belongs there
        // was settled by the list above. It sends installation.secure with clear set to yes.
        for (const auto* action : find_widgets(reading, "Action")) {
            if (action->text_of("label") != "Stop https") continue;
            EXPECT_EQ(action->text_of("tone"), "live");
            EXPECT_EQ(action->member("onTap")->text, "installation.secure");
            EXPECT_EQ(action->member("onTap")->text_of("clear"), "yes");
        }
    }
}

TEST(Overview, TheHeadNamesTheVersion) {
    const auto reading = overview_of(ScreenInput{});
    const auto heads = find_widgets(reading, "Head");
    ASSERT_EQ(heads.size(), 1u);
    // The version is joined in from version_text, so a new version does not break the expected
    // sentence.
    EXPECT_EQ(heads[0]->text_of("subtitle"),
              "How this installation is doing, what happened lately, and what needs attention. This is quolix " +
                  std::string(version_text) + ".");
    // An empty input still draws the whole frame. The attention section is missing from this list
    // because it is nested and the outline holds root children alone.
    EXPECT_EQ(screen_outline(reading),
              (Texts{"Head Overview", "Grid", "Section Today, by the hour", "Grid", "Section The last seven days",
                     "Section Change something"}));
}

// Three tiles are tested in turn: Business hours, Getting out and Extensions, each with the
// singular, plural or empty wording that its figures call for.
TEST(Overview, TheTilesOfTheFirstGrid) {
    // Hours are fields split by commas, the time first and the days second.
    // "08:00-17:00,mon-fri,*,*" gives the value "08:00 to 17:00" and the caption "Monday to
    // Friday". A star reads "always" as the time and "every day" as the days.
    const auto schedule = [](const char* name, const char* hours) { return ScheduleRecord{.name = name, .hours = hours}; };
    struct Case {
        const char* name;
        std::vector<ScheduleRecord> schedules;
        const char* value;
        // Day ranges without wording of their own are shown as stored, like sat-sun, and hours
        // without a comma give no caption. With several schedules the first supplies the value and
        // the caption counts the rest instead of naming days: five give "and 4 more schedules".
        const char* caption;
    } cases[] = {
        {"weekdays", {schedule("Standard", "08:00-17:00,mon-fri,*,*")}, "08:00 to 17:00", "Monday to Friday"},
        {"Monday to Saturday", {schedule("Standard", "08:00-17:00,mon-sat,*,*")}, "08:00 to 17:00", "Monday to Saturday"},
        {"days it has no words for", {schedule("Standard", "08:00-17:00,sat-sun,*,*")}, "08:00 to 17:00", "sat-sun"},
        {"always", {schedule("Standard", "*,*,*,*")}, "always", "every day"},
        {"every day by name", {schedule("Standard", "09:00-10:00,mon-sun")}, "09:00 to 10:00", "every day"},
        {"no comma", {schedule("Standard", "08:00-12:00")}, "08:00 to 12:00", "(absent)"},
        {"no schedule", {}, "always", "(absent)"},
        {"two", {schedule("Standard", "08:00-17:00,mon-fri,*,*"), schedule("Night", "*,*,*,*")}, "08:00 to 17:00",
         "and one more schedule"},
        {"five", std::vector<ScheduleRecord>(5, schedule("S", "*,mon-fri,*,*")), "always", "and 4 more schedules"},
    };
    for (const auto& c : cases) {
        ScreenInput input;
        input.snapshot.schedules = c.schedules;
        const auto reading_business_hours = overview_of(input);
        const RfwValue* tile = tile_of(reading_business_hours, "Business hours");
        ASSERT_NE(tile, nullptr) << c.name;
        EXPECT_EQ(tile->text_of("value"), c.value) << c.name;
        EXPECT_EQ(tile->text_of("caption"), c.caption) << c.name;
        // The tap is there even when no schedule exists.
        EXPECT_EQ(tile->member("onTap")->text_of("area"), "schedules") << c.name;
    }

    const auto trunk = [](const char* name, bool on) { return TrunkRecord{.name = name, .is_active = on}; };
    // The first trunk that is switched on gives the value, so a switched-off "a" is passed over
    // for "b". With none switched on, the caption drops the route count, although one route exists
    // in that case, and the tone turns live.
    struct Way {
        const char* name;
        std::vector<TrunkRecord> trunks;
        std::size_t routes;
        const char* value;
        const char* caption;
        const char* tone;
    } ways[] = {
        {"the first trunk switched on", {trunk("a", false), trunk("b", true), trunk("c", true)}, 1, "b", "1 route", "(absent)"},
        {"no route", {trunk("b", true)}, 0, "b", "0 routes", "(absent)"},
        {"three routes", {trunk("b", true)}, 3, "b", "3 routes", "(absent)"},
        {"every trunk off", {trunk("a", false)}, 1, "no trunk", "nothing can be dialled outside", "live"},
    };
    for (const auto& w : ways) {
        ScreenInput input;
        input.snapshot.trunks = w.trunks;
        // The routes are left at their defaults, since the tile needs just their number.
        input.snapshot.outbound.resize(w.routes);
        const auto reading_getting_out = overview_of(input);
        const RfwValue* tile = tile_of(reading_getting_out, "Getting out");
        ASSERT_NE(tile, nullptr) << w.name;
        EXPECT_EQ(tile->text_of("value"), w.value) << w.name;
        EXPECT_EQ(tile->text_of("caption"), w.caption) << w.name;
        EXPECT_EQ(tile->text_of("tone"), w.tone) << w.name;
    }

    ScreenInput input;
    const auto reading_extensions = overview_of(input);
    const RfwValue* none = tile_of(reading_extensions, "Extensions");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text_of("value"), "0");
    EXPECT_EQ(none->text_of("caption"), "0 registered");
    // The snapshot is changed after the first rendering, so the screen has to be rendered again;
    // the earlier reading does not follow. Two of the three are registered.
    input.snapshot.endpoints = {{.extension = "10", .registered = true}, {.extension = "11"}, {.extension = "12", .registered = true}};
    const auto reading_three = overview_of(input);
    const RfwValue* three = tile_of(reading_three, "Extensions");
    EXPECT_EQ(three->text_of("value"), "3");
    EXPECT_EQ(three->text_of("caption"), "2 registered");
}

TEST(Overview, HistoryRowsAndTheirCells) {
    struct Case {
        const char* name;
        CallRow call;
        // Cells run: start, caller, dialled, outcome, talk time. Talk time is cut to whole
        // seconds, so 59'999 ms reads "59s", 60'000 reads "1:00" and 125'000 reads "2:05". Zero
        // leaves the cell empty. For the outcome, abandoned wins over answered, and an answered
        // call without a name says "answered".
        Texts cells;
    } cases[] = {
        {"everything known", {.from_number = "0301", .dialled = "10", .answered_by = "12", .answered = true, .talk_ms = 125'000,
                              .started = "03.02. 09:15"},
         {"03.02. 09:15", "0301", "10", "12", "2:05"}},
        {"nothing known but answered", {.answered = true}, {"", "unknown caller", "?", "answered", ""}},
        {"gave up, though marked answered", {.answered = true, .talk_ms = 59'999, .abandoned = true},
         {"", "unknown caller", "?", "gave up waiting", "59s"}},
        {"nobody picked up", {.talk_ms = 60'000}, {"", "unknown caller", "?", "nobody picked up", "1:00"}},
    };
    for (const auto& c : cases) {
        const TableRow row = history_row(c.call, en);
        EXPECT_EQ(row.cells, c.cells) << c.name;
        // History rows carry no colour and open nothing.
        EXPECT_FALSE(row.tone || row.area || row.url) << c.name;
    }

    std::vector<CallRow> twenty;
    // The caller number is the index, so the cells below show which calls were kept and in what
    // order.
    for (int i = 0; i < 20; ++i) twenty.push_back({.from_number = std::to_string(i)});
    // The limit keeps the first 8 of 20, numbers 0 to 7, without turning them round.
    const auto rows = history_rows(twenty, 8, en);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front().cells[1], "0");
    EXPECT_EQ(rows.back().cells[1], "7");
    EXPECT_EQ(history_rows({}, 8, en).size(), 0u);

    ScreenInput input;
    input.snapshot.call_list = twenty;
    const auto reading = overview_of(input);
    const auto tables = find_widgets(reading, "Table");
    // A quiet attention section holds a Note instead of a table, which leaves the call list as the
    // one Table.
    ASSERT_EQ(tables.size(), 1u) << "the latest calls; nothing needs attention";
    EXPECT_EQ(tables[0]->member("rows")->items.size(), 8u);
}

TEST(Overview, DayLabelsAndNumbers) {
    // Sunday is reached as 0 and as 7, and 9, which is outside the week, also comes out as Sunday.
    const std::vector<ChartRow> days = {{.at = 1}, {.at = 6}, {.at = 7}, {.at = 0}, {.at = 9}};
    EXPECT_EQ(collect_day_labels(days, en), (Texts{"Mon", "Sat", "Sun", "Sun", "Sun"}));
    // The label is looked up by its English short form, so the German one comes from the
    // translations.
    EXPECT_EQ(day_label(3, Language::german), translate(Language::german, "Wed"));
    EXPECT_EQ(format_numbers({{.at = 0}, {.at = 23}, {.at = -4}}), (Texts{"0", "23", "-4"}));
}

TEST(Overview, TheLastSevenDays) {
    // Writes a tile as "legend=value/caption". The strings are copied out, so the reading may be a
    // temporary in the calls below.
    const auto legends = [](const WidgetTextReading& reading) {
        Texts out;
        for (const auto* tile : find_widgets(reading, "Tile")) {
            if (tile->text_of("legend") == "(absent)") continue;  // the areas to change
            out.push_back(tile->text_of("legend") + "=" + tile->text_of("value") + "/" + tile->text_of("caption"));
        }
        return out;
    };
    ScreenInput input;
    // 2 of 3 is 66.67 percent and is shown as 66%, cut rather than rounded.
    input.snapshot.week.totals = {.calls = 3, .answered = 2, .missed = 1};
    // The tiles keep the order given here: 12 with one call stands before 13 with four.
    input.snapshot.week.answered_by = {{"12", 1}, {"13", 4}};
    Texts tiles = legends(overview_of(input));
    // The first grid's three tiles come first.
    tiles.erase(tiles.begin(), tiles.begin() + 3);
    EXPECT_EQ(tiles, (Texts{"Calls=3/(absent)", "Answered=66%/2 of 3", "Nobody picked up=1/(absent)",
                            "Answered by=12/1 call", "Answered by=13/4 calls"}));

    // Assigning a whole new value also sets missed back to zero, and its tile disappears. Waits
    // are counted in seconds, unlike talk_ms: 20 reads "20s" and 75 reads "1:15".
    input.snapshot.week.totals = {.calls = 4, .answered = 4, .average_wait = 20, .longest_wait = 75};
    input.snapshot.week.answered_by.clear();
    tiles = legends(overview_of(input));
    // The three tiles of the first grid are skipped here as well.
    EXPECT_EQ(Texts(tiles.begin() + 3, tiles.end()), (Texts{"Calls=4/(absent)", "Answered=100%/4 of 4", "Waiting=20s/1:15 at worst"}));

    // Abandoned calls bring their own tile, which takes over the longest wait as its caption: 130
    // seconds read "2:10". average_wait is zero, and no Waiting tile appears although a longest
    // wait is known.
    input.snapshot.week.totals = {.calls = 4, .answered = 2, .abandoned = 2, .longest_wait = 130};
    const auto reading = overview_of(input);
    const RfwValue* gave_up = tile_of(reading, "Gave up waiting");
    ASSERT_NE(gave_up, nullptr);
    EXPECT_EQ(gave_up->text_of("caption"), "longest wait 2:10");
    EXPECT_EQ(gave_up->text_of("tone"), "live");
    EXPECT_EQ(tile_of(reading, "Waiting"), nullptr);

    input.snapshot.week.totals = {.calls = 4, .answered = 4};
    // The reading is a temporary, which is enough because the result is compared with null and not
    // looked into.
    EXPECT_EQ(tile_of(overview_of(input), "Waiting"), nullptr) << "nobody waited";

    // Without calls the week has neither tiles nor a chart, so the count of charts falls to one.
    input.snapshot.week.totals = {};
    const auto quiet = overview_of(input);
    EXPECT_EQ(find_widgets(quiet, "Chart").size(), 1u) << "only today's chart, without a week";
    EXPECT_EQ(tile_of(quiet, "Calls"), nullptr);
}

TEST(Overview, ContributionsLinkOnlyWebAddresses) {
    ScreenInput input;
    // A contributed line is title, subtitle and address. The address is kept for http and https;
    // with javascript or mailto the line still appears, but without a url. An empty subtitle
    // becomes absent.
    input.snapshot.contributions = {
        {.plugin = "crm", .title = "Tickets",
         .lines = {{"Open", "3 tickets", "https://crm.example/t"}, {"Plain", "", ""}, {"Script", "", "javascript:alert(1)"},
                   {"Mail", "x", "mailto:a@example.org"}, {"Http", "", "http://crm.example"}}},
        {.plugin = "slow", .error = "no answer in 2 seconds"},
    };
    const auto reading = overview_of(input);
    Texts sections;
    for (const auto* section : find_widgets(reading, "Section")) sections.push_back(section->text_of("title"));
    // Other sections are on the screen too, so the two are searched for. The plugin name stands
    // alone when there is no title, as with slow.
    EXPECT_NE(std::find(sections.begin(), sections.end(), "From crm · Tickets"), sections.end());
    EXPECT_NE(std::find(sections.begin(), sections.end(), "From slow"), sections.end());
    Texts lines;
    for (const auto* line : find_widgets(reading, "Line")) {
        lines.push_back(line->text_of("title") + "|" + line->text_of("subtitle") + "|" + line->text_of("url"));
    }
    // The whole list can be compared, because the First steps section, which also uses Line, is
    // not on this screen.
    EXPECT_EQ(lines, (Texts{"Open|3 tickets|https://crm.example/t", "Plain|(absent)|(absent)", "Script|(absent)|(absent)",
                            "Mail|x|(absent)", "Http|(absent)|http://crm.example"}));
    Texts notes;
    for (const auto* note : find_widgets(reading, "Note")) notes.push_back(note->text_of("text"));
    // The quiet attention section adds a Note of its own, hence a search instead of a comparison
    // with the full list.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "slow did not answer: no answer in 2 seconds"), notes.end());
}

TEST(Overview, WithoutAPersonTheScreenEndsWithWhatToChange) {
    ScreenInput input;
    // The Wallboard adds up all queues: 1 + 0 waiting and 2 + 1 agents free.
    input.snapshot.queue_figures = {{.number = "700", .waiting = 1, .free = 2}, {.number = "701", .waiting = 0, .free = 1}};
    auto reading = overview_of(input);
    const RfwValue* board = tile_of(reading, "Wallboard");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->text_of("value"), "1 waiting");
    EXPECT_EQ(board->text_of("caption"), "3 agents free");
    // Somebody is waiting, and the tile rings.
    EXPECT_EQ(board->text_of("tone"), "ringing");
    EXPECT_EQ(board->member("onTap")->text_of("area"), "board");
    EXPECT_EQ(tile_of(reading, "First steps"), nullptr);
    EXPECT_EQ(screen_outline(reading).back(), "Section Change something");

    // A single free agent switches the caption to the singular.
    input.snapshot.queue_figures = {{.number = "700", .waiting = 2, .free = 1}};
    const auto reading_wallboard = overview_of(input);
    board = tile_of(reading_wallboard, "Wallboard");
    EXPECT_EQ(board->text_of("value"), "2 waiting");
    EXPECT_EQ(board->text_of("caption"), "1 agent free");

    // Without queue figures the tile is left out altogether instead of showing zeros.
    input.snapshot.queue_figures.clear();
    // board points into reading_wallboard by now, so nothing still in use refers to the reading
    // replaced here.
    reading = overview_of(input);
    EXPECT_EQ(tile_of(reading, "Wallboard"), nullptr);
    const auto grids = find_widgets(reading, "Grid");
    ASSERT_FALSE(grids.empty());
    // The section of areas to change closes the screen, so its grid is the last one found.
    const RfwValue* change = grids.back();
    // A new area to change has to be counted in here.
    EXPECT_EQ(change->children().size(), 13u) << "one tile per area to change";
    // The missing legend is what tells these tiles from those with figures; the seven days test
    // skips them by it.
    for (const auto& tile : change->children()) EXPECT_EQ(tile.text_of("legend"), "(absent)");
}

}  // namespace
}  // namespace quolix
