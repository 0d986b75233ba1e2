// What needs attention on the Overview: the watch's findings first, then the Overview's own checks
// in their order.

#include <gtest/gtest.h>

#include "screens/build_screen.hpp"
#include "screens/overview.hpp"
#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using Texts = std::vector<std::string>;

// Each row of the attention table as "title | sentence | state | tone | area".
Texts attention_of(const ScreenInput& input) {
    // The section title and the expected sentences are matched in English, so the area is rendered
    // in that language.
    const ScreenAnswer answer =
        render_admin_area(input, Area::of(AreaKind::overview), std::nullopt, {}, Language::english);
    const auto reading = testing::read_widget_text(answer.widgets);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed reading the caller's row comparison still runs.
    EXPECT_TRUE(reading.ok()) << reading.describe();
    // With an empty input the attention section is not among the root's children, so it is
    // searched for at any depth.
    for (const auto* section : find_widgets(reading, "Section")) {
        if (section->text_of("title") != "What needs attention") continue;
        Texts rows;
        for (const auto& child : section->children()) {
            // A Note ends the reading at once and drops rows collected so far. Other children are
            // taken to be tables with a rows member.
            if (child.text == "Note") return {"note: " + child.text_of("text")};
            for (const auto& row : child.member("rows")->items) {
                std::string text;
                // The separator follows each cell, so the three cells run straight on into tone
                // and area.
                for (const auto& cell : row.member("cells")->items) text += cell.text + " | ";
                const auto* tap = row.member("onTap");
                // A row that opens nothing has no onTap and is written "-". A missing tone would
                // read "(absent)".
                text += row.text_of("tone") + " | " + (tap ? tap->text_of("area") : "-");
                rows.push_back(text);
            }
        }
        // Zero rows return an empty list, which stays distinct from the "no section" answer below.
        return rows;
    }
    return {"no section"};
}

MenuRecord menu(const char* number, const char* announcement, std::vector<std::string> choices) {
    return MenuRecord{.number = number, .announcement = announcement, .choices = std::move(choices)};
}

TEST(OverviewAttention, NothingWrongSaysSo) {
    EXPECT_EQ(attention_of(ScreenInput{}), (Texts{"note: Nothing needs attention right now."}));
}

TEST(OverviewAttention, EveryCheckInItsOrder) {
    ScreenInput input;
    // The first finding names an area and gets a tap. The second names none and ends in "-".
    input.findings = {{.key = "queue:700", .title = "Queue 700", .sentence = "Asterisk says it is gone.", .state = "gone",
                       .area = "queues", .tone = "live"},
                      {.key = "database", .title = "Database", .sentence = "slow", .state = "refusing", .tone = "ringing"}};
    Snapshot& s = input.snapshot;
    // Two numbers share one row, joined by "or".
    s.uncarried_emergency = {"110", "112"};
    s.update_available = "99.0";
    // 700 appears through its finding and gets no second row. 701 has both members paused, 702 has
    // one signed in and not paused, and 703's member is unpaused but not signed in, so 701 and 703
    // are reported.
    s.queues = {{.number = "700"},
                {.number = "701", .members = {{.signed_in = true, .paused = true}, {.signed_in = true, .paused = true}}},
                {.number = "702", .members = {{.signed_in = true, .paused = true}, {.signed_in = true}}},
                {.number = "703", .members = {{.paused = false}}}};
    s.groups = {{.number = "600"}, {.number = "601", .members = {"10"}}};
    // 800 fails two checks and gets two rows, apart from each other because the checks run one
    // after another. 801's recording is not in sound_files either but gets no row; it lacks the
    // quolix/ prefix. 802's is listed.
    s.menus = {menu("800", "quolix/welcome", {}), menu("801", "vm-goodbye", {"1 → 10"}), menu("802", "quolix/here", {"1 → 10"})};
    s.sound_files = {{.reference = "quolix/here", .name = "here"}};
    // Night's empty closed_announcement counts as nothing to play, not as a missing recording.
    s.schedules = {{.name = "Standard", .closed_announcement = "quolix/closed"}, {.name = "Night", .closed_announcement = ""}};
    // 103 has no display name, so its title keeps the separator with nothing after it.
    s.endpoints = {{.extension = "101", .display_name = "Anna"}, {.extension = "102", .ever_registered = true},
                   {.extension = "103"}};
    // An empty did is titled "any other number" and its area ends after the colon. 0302 keeps
    // Night and is not reported.
    s.inbound = {{.did = "0301", .schedule = "Standard"}, {.did = "", .schedule = "Standard"}, {.did = "0302", .schedule = "Night"}};

    EXPECT_EQ(attention_of(input),
              (Texts{
                  "Queue 700 | Asterisk says it is gone. | gone | live | queues",
                  "Database | slow | refusing | ringing | -",
                  "110 or 112 | Nothing carries 110 or 112 out of this system. | cannot be dialled | live | getting-out",
                  "Version | newer: 99.0; to upgrade, back up, put the new program in place and run quolix install "
                  "(docs/deploying.md, Upgrading) | update | ringing | -",
                  "Queue 701 | nobody is taking calls — everybody is out or paused | waiting | live | queue:701",
                  "Queue 703 | nobody is taking calls — everybody is out or paused | waiting | live | queue:703",
                  "Group 600 | nobody in it — a call here rings no phone at all | empty | live | group:600",
                  "Menu 800 | no keys — it is not in the dial plan | empty | live | menu:800",
                  "Standard | plays quolix/closed outside its hours, and there is no such recording | missing | live | "
                  "schedule:Standard",
                  "Menu 800 | plays quolix/welcome, and there is no such recording | missing | live | menu:800",
                  "101 · Anna | no phone has ever registered as it | never registered | ringing | extension:101",
                  "103 ·  | no phone has ever registered as it | never registered | ringing | extension:103",
                  "0301 | keeps the Standard hours, while Night is there to keep | Standard | ringing | inbound:0301",
                  "any other number | keeps the Standard hours, while Night is there to keep | Standard | ringing | inbound:",
              }));
}

TEST(OverviewAttention, SmallerScenarios) {
    // The cases without a row matter as much: a filled update_available alone does not raise the
    // Version row, and keeping Standard is fine while no other schedule exists. A switched-off
    // group is still reported when empty.
    struct Case {
        const char* name;
        Snapshot snapshot;
        Texts rows;
    } cases[] = {
        {"one number uncarried", {.uncarried_emergency = {"110"}},
         {"110 | Nothing carries 110 out of this system. | cannot be dialled | live | getting-out"}},
        {"the same version", {.update_available = "0.0.20260917.308"}, {"note: Nothing needs attention right now."}},
        {"a version with a letter", {.update_available = "0.0.20260917.3o9"}, {"note: Nothing needs attention right now."}},
        {"the Standard hours alone", {.schedules = {{.name = "Standard"}}, .inbound = {{.did = "0301", .schedule = "Standard"}}},
         {"note: Nothing needs attention right now."}},
        {"an empty switched-off group", {.groups = {{.number = "600", .is_active = false}}},
         {"Group 600 | nobody in it — a call here rings no phone at all | empty | live | group:600"}},
    };
    for (const auto& c : cases) {
        // A fresh input per case leaves findings empty, so the rows come from the snapshot alone.
        ScreenInput input;
        input.snapshot = c.snapshot;
        EXPECT_EQ(attention_of(input), c.rows) << c.name;
    }
}

TEST(OverviewAttention, RowsAndNames) {
    // The state is handed over in English and translated inside, while title and sentence pass
    // through as given. The tone stays untranslated.
    const TableRow row = finding_row(Language::german, "Titel", "Satz", "ringing", "missing", std::nullopt);
    EXPECT_EQ(row.cells, (Texts{"Titel", "Satz", std::string(translate(Language::german, "missing"))}));
    EXPECT_EQ(row.tone, "ringing");
    EXPECT_FALSE(row.area || row.url);
    // The comparison is case-sensitive, so "standard" stays, and the order is kept.
    EXPECT_EQ(schedule_names_but_standard({{.name = "Night"}, {.name = "Standard"}, {.name = "standard"}}),
              (Texts{"Night", "standard"}));
}

}  // namespace
}  // namespace quolix
