// The Moving over area written from snapshots made in memory: the upload view without a move, the
// plan view of a move read and not carried over, and the report view after carrying it over.

#include "screens/moving_over.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "screens/build_screen.hpp"
#include "screens_fixture.hpp"
#include "support/languages.hpp"
#include "support/widget_text_check.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::lines_with;
using testing::outline_of;
using testing::read_widget_text;
using testing::RfwValue;
using testing::table_rows;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

using quolix::testing::en;

// Shared by the plan view and the report view, which both show it above the skipped notes. The
// expected outlines add the indent of the section around it.
const std::string left_behind_note =
    "Note~ What the old system had and this one does not, or does differently. Each is a decision to make by hand, "
    "not a mistake.";

// Renders the area with an empty form, checks that the widget text can be read back, and returns
// its outline. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
// returns a value. On failure it prints the reader's complaint together with the widget text.
Texts move_outline(const std::optional<Move>& move, std::optional<std::string> said = std::nullopt,
                   Language language = en) {
    ScreenInput input;
    input.snapshot.moving = move;
    const ScreenAnswer answer = render_admin_area(input, Area::of(AreaKind::move), said, {}, language);
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return outline_of(reading);
}

// The action is what places a step in the plan: menu.add and menu.choice fall under Menus,
// endpoint.add under Extensions and inbound.add under Numbers.
Step step(const char* what, const char* action) { return {.what = what, .action = action, .arguments = {}}; }

// A FreePBX dump with two recordings, one of them given by hand, steps of three sections and one
// note.
Move dump_move() {
    Move move{.system = "freepbx", .source = "asterisk.sql"};
    move.plan.sounds = {{"Welcome Message", "custom/welcome"}, {"closed", "custom/closed"}};
    // The sections are mixed here, with the key of menu 800 after an extension, so the table can
    // show that steps are grouped by section and not simply listed in plan order.
    move.plan.steps = {step("menu 800 \"Main\"", "menu.add"), step("extension 21", "endpoint.add"),
                       step("key 1 of menu 800", "menu.choice"), step("number 0301", "inbound.add"),
                       step("extension 22", "endpoint.add")};
    move.plan.skipped = {"Paging group 9 has no equivalent here."};
    // A recording given by hand is remembered under a key made from its name, so "Welcome Message"
    // is found as "welcome-message". The upload fields carry the same key after "move_sound_".
    move.sounds = {"welcome-message"};
    return move;
}

TEST(MovingOver, TheUploadViewWithoutAMove) {
    const Texts want = {
        "Head Moving over",
        "Note Read \"it\".",
        "Section The old system",
        "  Upload threecx_file [] A 3CX backup",
        "  Rule",
        "  Upload freepbx_file [sql] A FreePBX dump",
        "  Upload custom_file [conf] Its extensions_custom.conf",
        "  Action Read it -> move.plan (ready)",
    };
    // The quotes in the sentence have to survive being written into widget text and read back.
    // Removing the second line then gives the outline without a sentence, which shows that nothing
    // else on the page depends on it.
    EXPECT_EQ(move_outline(std::nullopt, "Read \"it\"."), want);
    Texts quiet = want;
    quiet.erase(quiet.begin() + 1);
    EXPECT_EQ(move_outline(std::nullopt), quiet);
}

TEST(MovingOver, ThePlanView) {
    // The facts count the plan, not the table. Recordings is 2 although only one was given, and
    // Menus is 2 because the menu and its key are separate steps. The table has 6 rows: five steps
    // and the one recording at hand. The other recording appears as an upload instead.
    const Texts want = {
        "Head Moving over",
        "  Action Carry it over -> move.apply (ready)",
        "  Action Discard -> move.drop",
        "Note Read.",
        "Note~ Every step is pressed the way a person would press it and checked the same way. One that is refused is "
        "written down and the rest go on; the routing is applied once at the end. The report stays here until it is "
        "discarded.",
        "Facts",
        "  Fact Read from=asterisk.sql",
        "  Fact Recordings=2 #",
        "  Fact Menus=2 #",
        "  Fact Extensions=2 #",
        "  Fact Numbers=1 #",
        "  Fact Left behind=1 #",
        "Section What will come over",
        "  Upload move_sound_closed [wav] recording closed",
        "  Action Add the recordings -> move.sound",
        "  Table of 6",
        "Section What will not",
        "  " + left_behind_note,
        "  Line Paging group 9 has no equivalent here.",
    };
    EXPECT_EQ(move_outline(dump_move(), "Read."), want);

    // The subtitle, the crumb and the upload hint do not appear in the outline, so the area is
    // rendered again and its widgets are read directly.
    ScreenInput input;
    input.snapshot.moving = dump_move();
    const auto reading =
        read_widget_text(render_admin_area(input, Area::of(AreaKind::move), std::nullopt, {}, en).widgets);
    EXPECT_EQ(find_widgets(reading, "Head")[0]->text_of("subtitle"),
              "Read from asterisk.sql. Nothing has changed yet: this is what carrying it over will do, in this order.");
    const RfwValue* crumb = find_widgets(reading, "Head")[0]->member("crumb");
    // Stops the test here when there is no crumb, since the following lines dereference the
    // pointer.
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->text_of("label"), "Administration");
    EXPECT_EQ(crumb->member("onTap")->text_of("area"), "") << "back to the Overview";
    EXPECT_EQ(find_widgets(reading, "Upload")[0]->text_of("hint"),
              "From custom/closed.wav on the old machine, which a dump does not carry. Pick the WAV and it comes along.");
    const auto table = find_widgets(reading, "Table");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(testing::table_columns(*table[0]), (Texts{"What:text", ":sub", "Kind:text", "State:chip"}));
    // The recording comes first, then menus, extensions and numbers, with plan order kept inside
    // each group. The key of menu 800 was third in the plan and now stands before extension 21.
    // Only the recording row has a state and a tone; the steps have not been carried out yet.
    EXPECT_EQ(table_rows(*table[0]), (Texts{
                                         "recording Welcome Message | from custom/welcome | Recordings | given here ~ ready",
                                         "menu 800 \"Main\" |  | Menus | ",
                                         "key 1 of menu 800 |  | Menus | ",
                                         "extension 21 |  | Extensions | ",
                                         "extension 22 |  | Extensions | ",
                                         "number 0301 |  | Numbers | ",
                                     }));
}

TEST(MovingOver, ABigPlanIsShownAPageAtATimeAndACutOneSaysSo) {
    Move move{.system = "freepbx", .source = "asterisk.sql"};
    // Gives extensions 1000 to 1449, which makes two pages of 200 rows and a last one of 50.
    for (int n = 0; n < 450; ++n) {
        move.plan.steps.push_back({.what = "extension " + std::to_string(1000 + n), .action = "endpoint.add"});
    }
    // Set by hand: 450 steps are far below the limits named in the note, so the note follows this
    // flag and not the number of steps.
    move.plan.cut = true;
    ScreenInput input;
    input.snapshot.moving = move;
    // Page 2 begins after 200 rows, at extension 1200, and page 3 at 1400. A page past the end,
    // such as 9, shows the last one, and text that is not a number shows the first. Earlier is
    // missing on the first page and Later on the last.
    struct Case {
        const char* page;  // none: not asked
        std::string first_row;
        std::size_t rows;
        std::string line;
        Texts turns;
    } cases[] = {
        {nullptr, "extension 1000 |  | Extensions | ", 200, "Rows 1 to 200 of 450.", {"Later"}},
        {"2", "extension 1200 |  | Extensions | ", 200, "Rows 201 to 400 of 450.", {"Earlier", "Later"}},
        {"3", "extension 1400 |  | Extensions | ", 50, "Rows 401 to 450 of 450.", {"Earlier"}},
        {"9", "extension 1400 |  | Extensions | ", 50, "Rows 401 to 450 of 450.", {"Earlier"}},
        {"x", "extension 1000 |  | Extensions | ", 200, "Rows 1 to 200 of 450.", {"Later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page ? c.page : "not asked");
        FormValues form;
        // For the null case the key is left out of the form altogether, which is not the same as
        // sending an empty page.
        if (c.page) form["move_page"] = c.page;
        const auto reading =
            read_widget_text(render_admin_area(input, Area::of(AreaKind::move), std::nullopt, form, en).widgets);
        const auto table = find_widgets(reading, "Table");
        ASSERT_EQ(table.size(), 1u);
        const Texts rows = table_rows(*table[0]);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.front(), c.first_row);
        const Texts outline = outline_of(reading);
        EXPECT_NE(std::find(outline.begin(), outline.end(), "  Line " + c.line), outline.end());
        Texts turns;
        for (const std::string& line : outline) {
            // Keeps only the label of the paging buttons. The first 9 characters are "  Action "
            // and the end is the arrow with its action, so "  Action Later -> move.find" becomes
            // "Later".
            const std::string turn = " -> move.find";
            if (line.starts_with("  Action ") && line.ends_with(turn)) {
                turns.push_back(line.substr(9, line.size() - 9 - turn.size()));
            }
        }
        EXPECT_EQ(turns, c.turns) << ::testing::PrintToString(outline);
        // Looked for in each case, because the warning must stand on every page and not only on
        // the first.
        EXPECT_NE(std::find(outline.begin(), outline.end(),
                            "Note~ The export holds more than the phone system of an office: the plan stops at 1000 "
                            "extensions, 5000 steps and 1000 notes, and what came after was left out. Carry over a "
                            "smaller export, or this one and add the rest by hand."),
                  outline.end());
    }
}

TEST(MovingOver, RecordingsOfAZipAgainstADump) {
    // The source decides where recordings come from. With a .zip each one counts as present and
    // nothing is asked for, even though none was given by hand. With any other source here, a
    // recording is either an upload or a table row, depending on whether its key is in the given
    // list. Once all are given, the button that adds them disappears along with the uploads.
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> given;
        Texts uploads;  // the uploads and the action after them
        Texts rows;     // the recording rows of the table
    } cases[] = {
        {"a zipped backup carries them all",
         "backup.zip",
         {},
         {},
         {"recording Welcome Message | from custom/welcome | Recordings | in the backup ~ ready",
          "recording closed | from custom/closed | Recordings | in the backup ~ ready"}},
        {"a dump asks for each",
         "asterisk.sql",
         {},
         {"  Upload move_sound_welcome-message [wav] recording Welcome Message",
          "  Upload move_sound_closed [wav] recording closed", "  Action Add the recordings -> move.sound"},
         {}},
        {"one given by hand leaves the uploads",
         "asterisk.sql",
         {"closed"},
         {"  Upload move_sound_welcome-message [wav] recording Welcome Message",
          "  Action Add the recordings -> move.sound"},
         {"recording closed | from custom/closed | Recordings | given here ~ ready"}},
        {"the bare Db.xml asks as a dump does", "Db.xml", {"welcome-message", "closed"}, {},
         {"recording Welcome Message | from custom/welcome | Recordings | given here ~ ready",
          "recording closed | from custom/closed | Recordings | given here ~ ready"}},
    };
    for (const auto& c : cases) {
        Move move = dump_move();
        move.source = c.source;
        move.sounds = c.given;
        // The uploads are collected first and the button after them, matching the order of the
        // expected lists. The outline is searched twice because the two kinds of line share no
        // search text.
        Texts asked = lines_with(move_outline(move), "  Upload ");
        for (const auto& line : lines_with(move_outline(move), "Add the recordings")) asked.push_back(line);
        EXPECT_EQ(asked, c.uploads) << c.name;
        Texts rows;
        // Takes the rows from move_recording_rows itself, which leaves out the rows for steps. The
        // text is built in the form used for the table elsewhere, except that a row without a tone
        // would end in "none" and so be noticed.
        for (const auto& row : move_recording_rows(move, en)) {
            std::string text;
            for (const auto& cell : row.cells) text += (text.empty() ? "" : " | ") + cell;
            rows.push_back(text + " ~ " + row.tone.value_or("none"));
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
    // The labels around the recording are translated, while its name and its path stay as the old
    // system had them.
    Move german = dump_move();
    german.source = "backup.zip";
    EXPECT_EQ(move_recording_rows(german, Language::german)[0].cells,
              (Texts{"Aufnahme Welcome Message", "aus custom/welcome", "Aufnahmen", "in der Sicherung"}));
}

TEST(MovingOver, AnEmptyPlanStillHasItsTable) {
    Move move{.system = "3cx", .source = "Db.xml"};
    // Counts of zero are left out of the plan's facts, and a section with nothing to list is
    // dropped. The table is the exception and stays with 0 rows, and the button to carry it over
    // is still offered.
    const Texts want = {
        "Head Moving over",
        "  Action Carry it over -> move.apply (ready)",
        "  Action Discard -> move.drop",
        "Note~ Every step is pressed the way a person would press it and checked the same way. One that is refused is "
        "written down and the rest go on; the routing is applied once at the end. The report stays here until it is "
        "discarded.",
        "Facts",
        "  Fact Read from=Db.xml",
        "Section What will come over",
        "  Table of 0",
    };
    EXPECT_EQ(move_outline(move), want) << "no Recordings, no Left behind, no What will not";
}

TEST(MovingOver, TheReportView) {
    Move move = dump_move();
    // The presence of a report switches the area to the report view. The plan stays in the move,
    // which is where the left behind note still comes from, but its uploads, its steps and the
    // button to carry it over are no longer shown.
    move.report = MoveReport{.done = {{"extension 21", "Extension 21 is added."}, {"extension 22", "Added."}},
                             .refused = {{"number 0301", "Which schedule?"}}};
    // The table holds the two done steps and the refused one. The upload for the missing recording
    // is gone, since the only action left is to discard the report.
    const Texts want = {
        "Head Moving over",
        "  Action Discard the report -> move.drop",
        "Note Discarded?",
        "Note~ Discarding removes the upload, the plan and this report from this machine. What was carried over stays.",
        "Facts",
        "  Fact Read from=asterisk.sql",
        "  Fact Done=2 #",
        "  Fact Refused=1 #",
        "Section Carried over",
        "  Table of 3",
        "Section Left behind",
        "  " + left_behind_note,
        "  Line Paging group 9 has no equivalent here.",
    };
    EXPECT_EQ(move_outline(move, "Discarded?"), want);

    ScreenInput input;
    input.snapshot.moving = move;
    const auto reading = read_widget_text(render_admin_area(input, Area::of(AreaKind::move), std::nullopt, {}, en).widgets);
    EXPECT_EQ(find_widgets(reading, "Head")[0]->text_of("subtitle"), "2 done and 1 refused, from asterisk.sql.");
    const auto table = find_widgets(reading, "Table");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(testing::table_columns(*table[0]), (Texts{"What:text", ":sub", "State:chip"}));
    // The refused row leads although the report lists the done steps first, so what needs
    // attention is at the top. The done rows keep their own order.
    EXPECT_EQ(table_rows(*table[0]), (Texts{"number 0301 | Which schedule? | refused ~ live",
                                            "extension 21 | Extension 21 is added. | done ~ ready",
                                            "extension 22 | Added. | done ~ ready"}))
        << "refused rows first";

    // A report without refusals or skipped notes. Unlike the counts of the plan, a refused count
    // of 0 is still written. The space in the search text "Fact " keeps the "Facts" heading out of
    // the result.
    Move all_done{.system = "3cx", .source = "backup.zip", .report = MoveReport{.done = {{"a", "b"}}}};
    const Texts facts = lines_with(move_outline(all_done, std::nullopt, Language::german), "Fact ");
    EXPECT_EQ(facts, (Texts{"  Fact Gelesen aus=backup.zip", "  Fact Erledigt=1 #", "  Fact Abgelehnt=0 #"}));
    EXPECT_TRUE(lines_with(move_outline(all_done), "Left behind").empty());
}

TEST(MovingOver, AfterWhatIsKeptAtTheEndOfEverything) {
    ScreenInput input;
    input.snapshot.moving = dump_move();
    const auto reading =
        read_widget_text(render_admin_area(input, Area::of(AreaKind::everything), std::nullopt, {}, en).widgets);
    ASSERT_TRUE(reading.ok()) << reading.describe();
    std::vector<std::string> heads;
    for (const auto& w : reading.widgets) {
        if (w.text == "Head") heads.push_back(w.text_of("title"));
    }
    // The next line steps back two from the end of the list, which would be undefined with fewer
    // than two heads. Only those last two are compared, so areas may be added before them.
    ASSERT_GE(heads.size(), 2u);
    EXPECT_EQ(Texts(heads.end() - 2, heads.end()), (Texts{"What is kept", "Moving over"}));
    // The last widget of the page has to be the closing section of the plan view, so nothing may
    // follow the moving over area.
    EXPECT_EQ(reading.widgets.back().text, "Section");
    EXPECT_EQ(reading.widgets.back().text_of("title"), "What will not");
}

// Stands in for the reader of the moves directory: hands out one move, and remembers where it was
// asked to look.
class OneMove final : public MoveSource {
public:
    explicit OneMove(std::optional<Move> move) : move_(std::move(move)) {}
    // Returns a copy, so the same move can be handed out again if the screen asks more than once.
    std::optional<Move> load_move(const std::string& moves_directory) override {
        asked_in = moves_directory;
        return move_;
    }
    std::string asked_in;

private:
    std::optional<Move> move_;
};

class MovingOverScreen : public testing::ScreensTest {
protected:
    // Builds the screen the way the service does, with only the source of the moves exchanged. A
    // caller that passes kept gets a share in that source, so it can still be read after the build
    // has taken the sources over.
    Texts screen_with(std::optional<Move> move, std::shared_ptr<OneMove>* kept = nullptr) {
        auto source = std::make_shared<OneMove>(std::move(move));
        if (kept) *kept = source;
        // Starts from the sources the service uses, so everything apart from the move is read as
        // usual.
        ScreenSources sources = service_screen_sources();
        sources.snapshot.moves = source;
        const auto reading = read_widget_text(
            build(Area::of(AreaKind::move), {}, std::nullopt, "anna", en, std::move(sources)).widgets);
        EXPECT_TRUE(reading.ok()) << reading.describe();
        return outline_of(reading);
    }
};

// Here the service's own source is used, and it finds no move in the fixture's state, so the
// upload view is the one to expect.
TEST_F(MovingOverScreen, TheServiceShowsTheUploads) {
    const Texts outline = outline_of(read_widget_text(build(Area::of(AreaKind::move)).widgets));
    EXPECT_EQ(lines_with(outline, "Upload "), (Texts{"  Upload threecx_file [] A 3CX backup",
                                               "  Upload freepbx_file [sql] A FreePBX dump",
                                               "  Upload custom_file [conf] Its extensions_custom.conf"}));
    EXPECT_EQ(outline.back(), "  Action Read it -> move.plan (ready)");
}

TEST_F(MovingOverScreen, TheViewFollowsTheMoveItsSourceReads) {
    std::shared_ptr<OneMove> source;
    // The second line of the outline, right after the head, is enough to tell the views apart: a
    // plan offers to carry it over, a report only to discard it.
    EXPECT_EQ(screen_with(dump_move(), &source)[1], "  Action Carry it over -> move.apply (ready)");
    EXPECT_EQ(source->asked_in, state().moves);
    Move carried = dump_move();
    // An empty report is enough to change the view: what counts is that there is one, not what it
    // lists.
    carried.report = MoveReport{};
    EXPECT_EQ(screen_with(carried)[1], "  Action Discard the report -> move.drop");
    EXPECT_EQ(screen_with(std::nullopt).back(), "  Action Read it -> move.plan (ready)");
}

}  // namespace
}  // namespace quolix
