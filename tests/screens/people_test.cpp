// The People area written from snapshots made in memory: the rows, the choice of an extension, and
// where the sheet and the sentence stand.

#include "screens/people.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::notes_saying;
using testing::outline_of;
using testing::read_area;
using testing::table_rows;
using Texts = std::vector<std::string>;

PhoneRecord phone(const char* label) { return {.fingerprint = label, .label = label}; }

TEST(People, Rows) {
    const std::vector<UserRecord> people = {
        {.username = "admin", .is_admin = true, .extension = "10", .phones = {phone("a"), phone("b")}},
        {.username = "ben", .is_admin = false, .extension = std::nullopt, .phones = {phone("c")}},
        {.username = "carla", .is_admin = false, .extension = "12"},
    };
    struct Case {
        Language language;
        Texts rows;
    } cases[] = {
        {Language::english,
         {"admin | 10 | 2 phones paired | administers", "ben | none | 1 phone paired | uses a phone",
          "carla | 12 | no phone paired | uses a phone"}},
        {Language::german,
         {"admin | 10 | 2 Telefone gekoppelt | verwaltet", "ben | keine | 1 Telefon gekoppelt | nutzt ein Telefon",
          "carla | 12 | kein Telefon gekoppelt | nutzt ein Telefon"}},
    };
    for (const auto& c : cases) {
        const auto rows = people_rows(people, c.language);
        Texts texts;
        for (const auto& row : rows) {
            std::string text;
            for (const auto& cell : row.cells) text += (text.empty() ? "" : " | ") + cell;
            texts.push_back(text);
        }
        EXPECT_EQ(texts, c.rows);
        EXPECT_EQ(rows[0].tone, "accent");
        EXPECT_EQ(rows[1].tone, std::nullopt);
        EXPECT_EQ(rows[1].area, "user:ben");
        EXPECT_FALSE(rows[1].url);
    }
}

TEST(People, JoinDotPairsAppends) {
    Options options = {{"", "None yet"}};
    join_dot_pairs(options, {{.extension = "10", .display_name = "Anna"}, {.extension = "12"}});
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[1].value, "10");
    EXPECT_EQ(options[1].label, "10 · Anna");
    EXPECT_EQ(options[2].value, "12");
    EXPECT_EQ(options[2].label, "12 · ") << "the dot stays without a name";
}

TEST(People, SheetStateAndWhereTheSentenceStands) {
    ScreenInput input;
    input.snapshot.users = {{.username = "admin", .is_admin = true}};
    input.snapshot.endpoints = {{.extension = "10", .display_name = "Anna"}};
    const std::string said = "There is somebody called anna already.";
    const Texts sheet_closed = {"Head People", "  Sheet A new person closed", "    Field username",
                                "    Choice user_admin", "    Choice user_extension",
                                "    Action Add the person -> user.add (ready)"};
    struct Case {
        const char* name;
        FormValues form;
        std::optional<std::string> said;
        Texts outline;
    } cases[] = {
        {"nothing sent: neither choice marks a value", {}, std::nullopt, {}},
        {"a sentence alone stands after the head", {}, said, {"Note " + said}},
        {"the admin choice alone opens the sheet",
         {{"user_admin", "yes"}},
         said,
         {"Head People", "  Sheet A new person open", "    Note " + said, "    Field username",
          "    Choice user_admin=yes", "    Choice user_extension", "    Action Add the person -> user.add (ready)"}},
        {"a refused person comes back as typed",
         {{"username", "anna"}, {"user_admin", "no"}, {"user_extension", "10"}},
         std::nullopt,
         {"Head People", "  Sheet A new person open", "    Field username=anna", "    Choice user_admin=no",
          "    Choice user_extension=10", "    Action Add the person -> user.add (ready)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::people, c.form, c.said);
        Texts want = c.outline;
        if (want.empty() || !want[0].starts_with("Head")) want.insert(want.begin(), sheet_closed.begin(), sheet_closed.end());
        want.push_back("Table of 1");
        EXPECT_EQ(outline_of(reading), want);
        if (c.said) EXPECT_EQ(notes_saying(reading, *c.said), 1);
    }

    const auto reading = read_area(input, AreaKind::people);
    const auto* table = find_widgets(reading, "Table").at(0);
    EXPECT_EQ(testing::table_columns(*table), (Texts{"Username:text", "Extension:figure", "Phones:text", "Role:chip"}));
    EXPECT_EQ(table_rows(*table), (Texts{"admin | none | no phone paired | administers ~ accent"}));
}

TEST(People, TheChoicesOptions) {
    auto options_of = [](const ScreenInput& input, std::string_view name) {
        Texts out;
        const auto reading = read_area(input, AreaKind::people);
        for (const auto* choice : find_widgets(reading, "Choice")) {
            if (choice->text_of("name") != name) continue;
            for (const auto& option : choice->member("options")->items) {
                out.push_back(option.text_of("value") + "=" + option.text_of("label"));
            }
        }
        return out;
    };
    ScreenInput input;
    EXPECT_EQ(options_of(input, "user_admin"),
              (Texts{"no=No, they use their phone", "yes=Yes, they change the phone system"}));
    EXPECT_EQ(options_of(input, "user_extension"), (Texts{"=None yet"})) << "no extension";
    input.snapshot.endpoints = {{.extension = "10", .display_name = "Anna"}, {.extension = "12"}};
    EXPECT_EQ(options_of(input, "user_extension"), (Texts{"=None yet", "10=10 · Anna", "12=12 · "}));

    const auto nobody = outline_of(read_area(input, AreaKind::people));
    EXPECT_TRUE(testing::lines_with(nobody, "Table").empty()) << "nobody: no table and no note";
    EXPECT_TRUE(testing::lines_with(nobody, "Note").empty());
}

}  // namespace
}  // namespace quolix
