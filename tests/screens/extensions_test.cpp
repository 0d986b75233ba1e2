// The Extensions area written from snapshots made in memory: the search and its wanted text, the
// rows, the search field from 13 extensions on, and where the sheet and the sentence stand.

#include "screens/extensions.hpp"

#include <gtest/gtest.h>

#include "area_reading.hpp"
#include "support/languages.hpp"
#include "support/widget_outline.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::notes_saying;
using testing::outline_of;
using testing::read_area;
using testing::table_rows;
using Texts = std::vector<std::string>;

using quolix::testing::en;

// Thirty extensions: 10 to 39 with names of no interest but for 12, 13, 20 and 31.
std::vector<EndpointRecord> thirty() {
    std::vector<EndpointRecord> list;
    // The place in the list is the number less 10, which the indexes below rely on: list[2] is 12,
    // list[3] is 13, list[10] is 20 and list[21] is 31.
    for (int number = 10; number < 40; ++number) {
        list.push_back({.extension = std::to_string(number), .display_name = "Platz"});
    }
    list[2].display_name = "ANNA MÜLLER";
    list[3].display_name = "Johanna";
    // The name holds 12 while the number 20 does not, so a search for 12 finds this one by its
    // name alone.
    list[10].display_name = "Raum 312";
    list[21].display_name = "Ännchen Öztürk";
    return list;
}

// The row's cells joined by " | ", the tone after " ~ ".
std::string row_text(const TableRow& row) {
    // An empty cell still gets its separator, so {"11", "", "none"} reads "11 |  | none" and a
    // cell that is missing or has moved shows in the comparison.
    std::string text;
    for (std::size_t i = 0; i < row.cells.size(); ++i) text += (i == 0 ? "" : " | ") + row.cells[i];
    if (row.tone) text += " ~ " + *row.tone;
    return text;
}

Texts numbers_of(const std::vector<EndpointRecord>& list) {
    Texts out;
    for (const auto& e : list) out.push_back(e.extension);
    return out;
}

// The extensions the area lists for `wanted`, in their order, as its writer picks them.
std::vector<EndpointRecord> filter_extensions(const std::vector<EndpointRecord>& extensions, std::string_view wanted) {
    // Keeps the order of the list. `wanted` comes in already trimmed and lower-cased, as
    // wanted_extension_text leaves it; the record's capitals are dealt with in extension_matches,
    // which finds "ANNA MÜLLER" for "anna".
    std::vector<EndpointRecord> matching;
    for (const EndpointRecord& extension : extensions) {
        if (extension_matches(wanted, extension)) matching.push_back(extension);
    }
    return matching;
}

// One row per extension, as the area writes them.
std::vector<TableRow> extension_rows(const std::vector<EndpointRecord>& extensions, std::string_view record_calls,
                                     std::string_view voicemail_mode, Language language) {
    std::vector<TableRow> rows;
    for (const EndpointRecord& extension : extensions) {
        rows.push_back(extension_row(extension, record_calls, voicemail_mode, language));
    }
    return rows;
}

// The broken bytes are written as split literals because a hex escape swallows each hex digit
// after it, and B is one. The text also ends in c3, a lead byte with nothing behind it, and so
// covers input that breaks off inside a character.
TEST(Extensions, UnicodeLowerCase) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"ASCII", "ANNA Berg 12", "anna berg 12"},
        {"umlauts and the sharp s", "ÄÖÜ ẞ", "äöü ß"},
        {"Greek and Cyrillic", "ΣΟΦΙΑ ЖЕНЯ", "σοφια женя"},
        {"bytes that are not UTF-8 stay", "A\xff" "B\xc3", "a\xff" "b\xc3"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_unicode(c.text), c.want) << c.name;
}

// Each case holds both steps of a search: what the form's text becomes, and which numbers that
// finds. The Unicode case is wrapped in a no-break space and an ideographic space, which a trim
// for ASCII blanks would leave in place. "raum  312" has two blanks and so misses the single one
// in "Raum 312".
TEST(Extensions, FilterByTheWantedText) {
    struct Case {
        const char* name;
        std::string filter;
        std::string wanted;
        Texts found;
    } cases[] = {
        {"nothing wanted", "", "", numbers_of(thirty())},
        {"two blanks", "  ", "", numbers_of(thirty())},
        {"a name, trimmed and lower-cased", "  Anna ", "anna", {"12", "13"}},
        {"Unicode white space and capitals", "\u00a0ÄNNCHEN\u3000", "ännchen", {"31"}},
        {"a number anywhere in the number or the name", "12", "12", {"12", "20"}},
        {"nothing", "x", "x", {}},
        {"inner blanks are kept", "raum  312", "raum  312", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FormValues form = {{"extension_filter", c.filter}};
        EXPECT_EQ(wanted_extension_text(form), c.wanted);
        // Filters by the expected text and not by the one just computed, so a mistake in the
        // trimming does not fail the matching as well.
        EXPECT_EQ(numbers_of(filter_extensions(thirty(), c.wanted)), c.found);
    }
    EXPECT_EQ(wanted_extension_text({}), "");

    // 12 stands here as the whole number, at its start, at its end and in a name. The result keeps
    // the list's order: 21 comes last because it stands last, not because a name ranks lower.
    const std::vector<EndpointRecord> numbers = {{.extension = "12"}, {.extension = "120"}, {.extension = "312"},
                                                 {.extension = "13"}, {.extension = "21", .display_name = "Büro 12"}};
    EXPECT_EQ(numbers_of(filter_extensions(numbers, "12")), (Texts{"12", "120", "312", "21"}));
    EXPECT_TRUE(extension_matches("", {}));
    EXPECT_FALSE(extension_matches("ü", {.extension = "1", .display_name = "BU"})) << "no other normalisation";
}

// An extension's own "all" or "none" decides its recording; an empty or unknown value follows the
// setting. So 10 keeps "every call" when the setting is "none", 11 keeps "off" when it is "all",
// and 12 and 13 change with it. Voicemail under "all" shows the mail address, or "on" where there
// is none; under "some" it is "off" even where an address is stored.
TEST(Extensions, RowsFollowTheSettings) {
    const std::vector<EndpointRecord> list = {
        {.extension = "10", .display_name = "Anna", .registered = true, .record_calls = "all", .mail = "a@example.org"},
        {.extension = "11", .record_calls = "none"},
        {.extension = "12", .record_calls = ""},
        {.extension = "13", .record_calls = "odd", .mail = "d@example.org"},
    };
    struct Case {
        const char* name;
        const char* record_calls;
        const char* voicemail;
        Texts rows;
    } cases[] = {
        {"recording and voicemail everywhere", "all", "all",
         {"10 | Anna | registered | every call | a@example.org ~ ready", "11 |  | none | off | on ~ off",
          "12 |  | none | every call | on ~ off", "13 |  | none | every call | d@example.org ~ off"}},
        {"neither", "none", "some",
         {"10 | Anna | registered | every call | off ~ ready", "11 |  | none | off | off ~ off",
          "12 |  | none | off | off ~ off", "13 |  | none | off | off ~ off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = extension_rows(list, c.record_calls, c.voicemail, en);
        Texts texts;
        for (const auto& row : rows) {
            texts.push_back(row_text(row));
            EXPECT_EQ(row.area, "extension:" + row.cells[0]);
            EXPECT_FALSE(row.url);
        }
        EXPECT_EQ(texts, c.rows);
    }
    // Extension 11 has no phone, its own "none" and no address, so this one row reaches a German
    // word in three cells.
    const auto german = extension_rows(list, "all", "all", Language::german);
    EXPECT_EQ(german[1].cells, (Texts{"11", "", "keine", "aus", "ein"}));
}

TEST(Extensions, TheSearchFieldFrom13OnAndTheMatchNote) {
    // Leaves the unindented lines other than the head. The sheet hangs below the head and is
    // indented, so it drops out and the cases compare the search field, the notes and the table.
    auto lines_after_head = [](const ScreenInput& input, const FormValues& form) {
        const auto outline = outline_of(read_area(input, AreaKind::extensions, form));
        Texts out;
        for (const auto& line : outline) {
            if (!line.starts_with(" ") && !line.starts_with("Head")) out.push_back(line);
        }
        return out;
    };
    ScreenInput input;
    input.snapshot.endpoints = thirty();
    // resize cuts from the end, so 10 to 21 remain, one short of the length that brings the search
    // field. Anna and Johanna are both among them, hence 2 of 12 below.
    input.snapshot.endpoints.resize(12);
    EXPECT_EQ(lines_after_head(input, {}), (Texts{"Table of 12"})) << "12: no search";
    EXPECT_EQ(lines_after_head(input, {{"extension_filter", " Anna"}}),
              (Texts{"Note~ 2 of 12 match anna.", "Table of 2"}))
        << "a short list is narrowed all the same";

    input.snapshot.endpoints = thirty();
    input.snapshot.endpoints.resize(13);
    EXPECT_EQ(lines_after_head(input, {}),
              (Texts{"Field extension_filter", "Action Find -> extensions.find", "Table of 13"}));

    input.snapshot.endpoints = thirty();
    // The field gives back the raw text with its blanks, while the note shows the trimmed,
    // lower-cased text that was searched for.
    EXPECT_EQ(lines_after_head(input, {{"extension_filter", "  Anna "}}),
              (Texts{"Field extension_filter=  Anna ", "Action Find -> extensions.find", "Note~ 2 of 30 match anna.",
                     "Table of 2"}))
        << "the field shows what was sent";
    // Without a match the table is left out rather than written empty, and the field stays for
    // another search.
    EXPECT_EQ(lines_after_head(input, {{"extension_filter", "x"}}),
              (Texts{"Field extension_filter=x", "Action Find -> extensions.find", "Note~ 0 of 30 match x."}));

    input.snapshot.endpoints.clear();
    EXPECT_EQ(lines_after_head(input, {}),
              (Texts{"Note~ No extensions yet. A phone system without one cannot ring anything."}));

    input.snapshot.endpoints = thirty();
    // The typed text has the shape of a placeholder. Put in before the counts, or filled a second
    // time, it could turn into a number.
    const auto german = outline_of(read_area(input, AreaKind::extensions, {{"extension_filter", "{all}"}}, std::nullopt,
                                             Language::german));
    EXPECT_EQ(testing::lines_with(german, "Note~"), (Texts{"Note~ 0 von 30 passen zu {all}."}))
        << "what was typed is put in last and never filled again";
}

// The sheet opens when one of its own fields came back with a value. The search text is none of
// them, so it leaves the sheet closed, and the sentence goes after the head and before the match
// note. In an open sheet the sentence stands above the fields.
TEST(Extensions, SheetStateAndWhereTheSentenceStands) {
    ScreenInput input;
    input.snapshot.endpoints = {{.extension = "10"}};
    const std::string said = "12 is taken.";
    struct Case {
        const char* name;
        FormValues form;
        std::optional<std::string> said;
        Texts outline;
    } cases[] = {
        {"nothing sent", {}, std::nullopt,
         {"Head Extensions", "  Sheet A new extension closed", "    Field extension", "    Field display_name",
          "    Action Add it -> endpoint.add (ready)", "Table of 1"}},
        {"a sentence without the sheet's values stands after the head", {{"extension_filter", "1"}}, said,
         {"Head Extensions", "  Sheet A new extension closed", "    Field extension", "    Field display_name",
          "    Action Add it -> endpoint.add (ready)", "Note 12 is taken.", "Note~ 1 of 1 match 1.", "Table of 1"}},
        {"a name alone opens the sheet with the sentence above the fields", {{"display_name", "Anna"}}, said,
         {"Head Extensions", "  Sheet A new extension open", "    Note 12 is taken.", "    Field extension",
          "    Field display_name=Anna", "    Action Add it -> endpoint.add (ready)", "Table of 1"}},
        {"empty values keep it closed", {{"extension", ""}, {"display_name", ""}}, std::nullopt,
         {"Head Extensions", "  Sheet A new extension closed", "    Field extension", "    Field display_name",
          "    Action Add it -> endpoint.add (ready)", "Table of 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = read_area(input, AreaKind::extensions, c.form, c.said);
        EXPECT_EQ(outline_of(reading), c.outline);
        if (c.said) EXPECT_EQ(notes_saying(reading, *c.said), 1);
    }
    const auto reading = read_area(input, AreaKind::extensions);
    const auto* table = find_widgets(reading, "Table").at(0);
    EXPECT_EQ(testing::table_columns(*table),
              (Texts{"Number:figure", "Name:text", "Phone:chip", "Recording:text", "Voicemail:text"}));
    // A record with nothing but a number, under the snapshot's default settings: no phone,
    // recording off and voicemail off.
    EXPECT_EQ(table_rows(*table), (Texts{"10 |  | none | off | off ~ off"}));
}

}  // namespace
}  // namespace quolix
