/*
 * Checks how a FreePBX dump and the optional text of extensions_custom.conf become a plan. The
 * first tests stop halfway: they parse SQL, build a DumpContext on it, run prepare_dump_context
 * and look at what it filled in, such as menu numbers and custom gotos. The order test then
 * compares a whole plan, in which steps refer to numbers and schedules made by earlier steps. The
 * last two hand raw bytes to read_freepbx_dump, to see which encodings are converted with a note
 * and which are refused. Cases sit in tables, and SCOPED_TRACE puts a case's label into its
 * failure message.
 */
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_frame.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/sql_dump.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Recording 1 has a file, 2 has none; the menus' rows follow as the case writes them.
std::string menu_dump(const std::vector<std::pair<std::string, std::string>>& menus, const std::string& more) {
    std::string text =
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome'),('2','Empty','');\n";
    // An INSERT without rows would not be valid SQL, so with no menus the whole statement is left
    // out and the dump has no ivr_details table at all.
    if (!menus.empty()) {
        text += "INSERT INTO ivr_details (id, name, announcement) VALUES ";
        for (std::size_t i = 0; i < menus.size(); ++i) {
            // Values go between the quotes as they are, with no escaping, so an id such as " 1" or
            // "+5" reaches the reader unchanged; a quote inside a case's value would end the SQL
            // string early. The comma goes in front of every row but the first.
            text += fmt::format("{}('{}','menu','{}')", i ? "," : "", menus[i].first, menus[i].second);
        }
        text += ";\n";
    }
    // The extra statements come behind the menus, so the extensions, ring groups and queues whose
    // numbers a menu must pass stand later in the dump than the menu itself.
    return text + more;
}

// Menus are sorted by id as a number and count upward from 9001. In the first case the ids run 2,
// 7, 10: menu 2 gets 9001, 9002 is an extension already, so 7 gets 9003 and 10 gets 9004. A menu
// whose recording has no file, is not in the dump or is not named gets no number and uses none up,
// which is why menu 4 still starts at 9001.
TEST(FreePbxFrame, MenusAreNumberedFrom9001ByIdPassingNumbersInUse) {
    // The odd ids pin the sort. 4294967295, the largest unsigned 32-bit value, still counts as a
    // number, while 4294967296, -1 and " 1" go behind it in dump order. +5 and 5 count as equal,
    // so the sort has to keep equals in the order it met them. Two menus with id 4 use up 9001 and
    // 9002, and the map ends with the later number.
    struct Case {
        std::string label;
        std::vector<std::pair<std::string, std::string>> menus;  // id, announcement
        std::string more;
        MenuNumbers want;
    } cases[] = {
        {"ids in number order, 9002 taken",
         {{"10", "1"}, {"2", "1"}, {"7", "1"}},
         "INSERT INTO users (extension) VALUES ('201'),('9002');\n",
         {{"2", "9001"}, {"7", "9003"}, {"10", "9004"}}},
        {"ring groups and queues take numbers too",
         {{"1", "1"}},
         "INSERT INTO ringgroups (grpnum) VALUES ('9001');\nINSERT INTO queues_config (extension) VALUES ('9002');\n",
         {{"1", "9003"}}},
        {"numbers in use are compared as they stand",
         {{"1", "1"}},
         "INSERT INTO users (extension) VALUES (' 9001'),('09001');\n",
         {{"1", "9001"}}},
        {"an id of letters comes last", {{"abc", "1"}, {"3", "1"}}, "", {{"3", "9001"}, {"abc", "9002"}}},
        {"5 and +5 keep their dump order", {{"+5", "1"}, {"5", "1"}}, "", {{"+5", "9001"}, {"5", "9002"}}},
        {"ids beyond 32 bits and negative ones come last",
         {{"4294967296", "1"}, {"-1", "1"}, {"4294967295", "1"}, {" 1", "1"}},
         "",
         {{"4294967295", "9001"}, {"4294967296", "9002"}, {"-1", "9003"}, {" 1", "9004"}}},
        {"menus that cannot play their announcement leave no gap",
         {{"1", "2"}, {"2", "9"}, {"3", ""}, {"4", "1"}},
         "",
         {{"4", "9001"}}},
        {"a later menu of the same id takes its number", {{"4", "1"}, {"4", "1"}}, "", {{"4", "9002"}}},
        {"no menus", {}, "INSERT INTO users (extension) VALUES ('9001');\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SqlDump dump = read_sql_dump(menu_dump(c.menus, c.more));
        // A fresh context for each case keeps numbers given out in one case from counting as in
        // use in the next. The dump is a named variable declared first, so it outlives the context
        // built from it.
        DumpContext context(dump);
        prepare_dump_context(context, "");
        EXPECT_EQ(context.menu_numbers, c.want);
        // Recording 2 is in the lookup although it has no file, so being found there does not mean
        // that a recording can be played.
        EXPECT_EQ(context.recording_lookup.size(), 2u);
    }
}

TEST(FreePbxFrame, MenusPassNumbersTheOfficeHasAlready) {
    const SqlDump dump =
        read_sql_dump(menu_dump({{"1", "1"}, {"2", "1"}}, "INSERT INTO users (extension) VALUES ('9002');\n"));
    DumpContext context(dump);
    // The third argument holds numbers in use outside the dump. 9001 and 9003 come from there and
    // 9002 from the dump's users, so the first menu gets 9004 and the second 9005.
    prepare_dump_context(context, "", {"9001", "9003"});
    EXPECT_EQ(context.menu_numbers, (MenuNumbers{{"1", "9004"}, {"2", "9005"}}));
    // The menus the sections make for greetings pass them too.
    EXPECT_EQ(context.greeting_menus.numbers_in_use, (NumberSet{"9001", "9002", "9003", "9004", "9005"}));
}

// A context lands in custom_gotos when it has a single well-formed Goto and no branch. A second
// Goto, a GotoIf or a question mark in front of the Goto puts it into branching_contexts instead,
// because one destination can no longer stand for it. A Goto without its closing parenthesis or
// with fewer than two commas counts as neither, so the context "odd", made of three such lines, is
// in neither table.
TEST(FreePbxFrame, TheCustomFileSaysWhereItsContextsGo) {
    using Gotos = std::unordered_map<std::string, std::string>;
    using Names = std::set<std::string, std::less<>>;
    // GOTO counts like Goto, but names and destinations keep their capitals. Blanks in a
    // destination are dropped, so "from-did-direct, 201, 1" becomes "from-did-direct,201,1", while
    // blanks inside a header's brackets stay part of the name. The flag given is false for text of
    // nothing but white space and true for a lone comment.
    struct Case {
        std::string label;
        std::string text;
        Gotos gotos;
        Names branching;
        bool given;
    } cases[] = {
        {"one plain goto, blanks gone",
         "[my-route]\nexten => s,1,Goto(from-did-direct, 201, 1)\n",
         {{"my-route", "from-did-direct,201,1"}},
         {},
         true},
        {"two gotos branch",
         "[my-route]\nexten => s,1,Goto(from-did-direct,201,1)\nexten => s,n,Goto(ext-local,202,1)\n",
         {},
         {"my-route"},
         true},
        {"a GotoIf branches beside a plain goto",
         "[night]\nexten => s,1,GotoIf($[${X}=1]?a,s,1)\nexten => s,n,Goto(ext-local,202,1)\n",
         {},
         {"night"},
         true},
        {"a question mark before the goto branches",
         "[night]\nexten => s,1,ExecIf($[${X}=1]?Goto(ext-local,201,1))\nexten => s,n,Goto(ext-local,202,1)\n",
         {},
         {"night"},
         true},
        {"a goto without its parenthesis or its commas is passed over",
         "[odd]\nexten => s,1,Goto(ext-local,201,1\nexten => s,n,Goto(somewhere)\nexten => s,n,Goto(a,b)\n",
         {},
         {},
         true},
        {"lines outside a context and comments are passed over; a header switches",
         "exten => s,1,Goto(a,s,1)\n[one]\n;exten => s,1,Goto(b,s,1)\nexten => s,1,Goto(c,s,1)\n"
         "[two]\n   exten => s,1,Goto(d,s,1)",
         {{"one", "c,s,1"}, {"two", "d,s,1"}},
         {},
         true},
        {"capitals and carriage returns",
         "[Ctx]\r\nexten => s,1,GOTO(Ext-Local,201,1)\r\n",
         {{"Ctx", "Ext-Local,201,1"}},
         {},
         true},
        {"an empty header ends the context", "[one]\n[]\nexten => s,1,Goto(c,s,1)\n", {}, {}, true},
        {"a header is not trimmed again", "[ one ]\nexten => s,1,Goto(c,s,1)\n", {{" one ", "c,s,1"}}, {}, true},
        {"blanks and line feeds give no file", " \n\n\t\r\n  ", {}, {}, false},
        {"a comment alone is a file", "; nothing here\n", {}, {}, true},
    };
    // The dump stays empty for all cases, so whatever the context holds about gotos comes from the
    // custom text alone.
    const SqlDump dump;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DumpContext context(dump);
        prepare_dump_context(context, c.text);
        EXPECT_EQ(context.custom_gotos, c.gotos);
        EXPECT_EQ(context.branching_contexts, c.branching);
        EXPECT_EQ(context.custom_file_given, c.given);
    }
}

// The dump lists the menu entries before the time conditions and the routes, yet their steps are
// expected last. The order lets a step name what an earlier one made: number 4930123 keeps Office,
// whose schedule step stands in front of it. The context my-night is in no table; the custom text
// leads it to 202, both as the closed branch of Office and as the destination of 4930125.
TEST(FreePbxFrame, SectionsRunInTheirOrderAndMenuKeysComeLast) {
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome');\n"
        "INSERT INTO users (extension, name, recording_in_external) VALUES ('201','Ann','dontcare');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678');\n"
        "INSERT INTO queues_config (extension, descr, maxwait) VALUES ('700','Support','60');\n"
        "INSERT INTO ivr_details (id, name, announcement, timeout_destination, invalid_destination) VALUES\n"
        "('1','Main','1','ivr-2,s,1',''),('2','Second','1','','');\n"
        "INSERT INTO ivr_entries (ivr_id, selection, dest) VALUES ('1','1','ext-local,201,1'),"
        "('2','0','ext-queues,700,1');\n"
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES "
        "('1','Office','3','ext-local,201,1','my-night,s,1');\n"
        "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','08:00-17:00|mon-fri|*|*');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES ('4930123','Main line',"
        "'timeconditions,1,1'),('4930124','Side','ivr-1,s,1'),('4930125','Night','my-night,s,1');\n",
        "[my-night]\nexten => s,1,Goto(ext-local,202,1)\n");
    // Menu Main is added with an empty timeout and gets 9002 through a later menu.update, because
    // its fallback points at a menu added after it. Each any-hour schedule stands directly before
    // the number that keeps it. The closing time 17:00 of the time group is expected as 17:01.
    const json want = {
        {"skipped",
         {"inbound route 4930124 Side: it rang at any hour, with no time condition in front; here it keeps At any "
          "hour to 9001, which is open all day every day and rings 9001 on the days off as well",
          "inbound route 4930125 Night: it rang at any hour, with no time condition in front; here it keeps At any "
          "hour to 202, which is open all day every day and rings 202 on the days off as well"}},
        {"sounds", {{{"name", "Welcome"}, {"path", "welcome"}}}},
        {"steps",
         {plan_step("endpoint.add", "extension 201, Ann",
                    {{"extension", "201"}, {"display_name", "Ann"}, {"secret", "12345678"}}),
          plan_step("queue.add", "queue 700, Support",
                    {{"queue_number", "700"}, {"queue_label", "Support"}, {"queue_strategy", "ringall"},
                     {"queue_wait", "60"}}),
          plan_step("menu.add", "menu Main as 9001",
                    {{"menu_number", "9001"}, {"menu_label", "Main"}, {"menu_announcement", "quolix/welcome"},
                     {"menu_timeout", ""}, {"menu_invalid", ""}}),
          plan_step("menu.add", "menu Second as 9002",
                    {{"menu_number", "9002"}, {"menu_label", "Second"}, {"menu_announcement", "quolix/welcome"},
                     {"menu_timeout", ""}, {"menu_invalid", ""}}),
          plan_step("schedule.add", "schedule Office: 08:00 to 17:01, mon-fri, outside them 202 rings",
                    {{"schedule_name", "Office"}, {"hours_from", "08:00"}, {"hours_to", "17:01"},
                     {"hours_days", "mon-fri"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "202"}}),
          plan_step("inbound.add", "number 4930123 rings 201, keeping Office",
                    {{"inbound_did", "4930123"}, {"inbound_target", "201"}, {"inbound_announcement", ""},
                     {"inbound_schedule", "Office"}}),
          plan_step("schedule.add",
                    "schedule At any hour to 9001: 00:00 to 23:59, every day, and on the days off 9001 rings",
                    {{"schedule_name", "At any hour to 9001"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                     {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "9001"}}),
          plan_step("inbound.add", "number 4930124 rings 9001, keeping At any hour to 9001",
                    {{"inbound_did", "4930124"}, {"inbound_target", "9001"}, {"inbound_announcement", ""},
                     {"inbound_schedule", "At any hour to 9001"}}),
          plan_step("schedule.add",
                    "schedule At any hour to 202: 00:00 to 23:59, every day, and on the days off 202 rings",
                    {{"schedule_name", "At any hour to 202"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                     {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}, {"closed_target", "202"}}),
          plan_step("inbound.add", "number 4930125 rings 202, keeping At any hour to 202",
                    {{"inbound_did", "4930125"}, {"inbound_target", "202"}, {"inbound_announcement", ""},
                     {"inbound_schedule", "At any hour to 202"}}),
          // Keys and fallbacks into menus wait until every menu is made.
          plan_step("menu.update", "menu Main: where a caller goes who presses nothing",
                    {{"key", "9001"}, {"menu_label", "Main"}, {"menu_announcement", "quolix/welcome"},
                     {"menu_timeout", "9002"}, {"menu_invalid", ""}}),
          plan_step("menu.choice", "menu Main: 1 goes to 201",
                    {{"choice_menu", "9001"}, {"choice_digit", "1"}, {"choice_target", "201"}}),
          plan_step("menu.choice", "menu Second: 0 goes to 700",
                    {{"choice_menu", "9002"}, {"choice_digit", "0"}, {"choice_target", "700"}})}},
    };
    // JSON arrays compare by position and objects by key, so a step out of its order fails the
    // test, while the order of the arguments inside a step does not matter.
    EXPECT_EQ(plan, want);
}

// Older MySQL dumps are Latin-1: read as Windows-1252, a name keeps its letters, and one note
// says how the file was read.
TEST(FreePbxFrame, ADumpThatIsNotUtf8IsReadAsWindows1252AndSaysSo) {
    // The note for the custom file, written out in the cases, differs from this one in its subject
    // alone, so with two files of different encodings the reader of the plan can tell which one
    // was converted.
    const std::string latin_note =
        "the dump is not UTF-8, so it was read as Windows-1252, the Latin-1 that older MySQL dumps are written in; "
        "check that names with letters such as \u00e4, \u00f6, \u00fc and \u00df read right before carrying it "
        "over";
    // Byte 0x80 tells the two code pages apart: Windows-1252 has the euro sign there, Latin-1 a
    // control character. The second case holds the same umlaut as valid UTF-8, which must not be
    // converted a second time.
    struct Case {
        std::string label;
        std::string name;  // as the dump's bytes hold it
        std::string custom;
        std::string want;
        std::vector<std::string> notes;
    } cases[] = {
        {"Latin-1", "Empfang M\xfcller \x80", "", "Empfang M\u00fcller \u20ac", {latin_note}},
        {"UTF-8 stays as it is", "Empfang M\u00fcller", "", "Empfang M\u00fcller", {}},
        {"a custom file in Latin-1",
         "Anna",
         "[gr\xfc\xdf]\n",
         "Anna",
         {"extensions_custom.conf is not UTF-8, so it was read as Windows-1252, the Latin-1 that older MySQL dumps are "
          "written in; check that names with letters such as \u00e4, \u00f6, \u00fc and \u00df read right before "
          "carrying it over"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dump = "INSERT INTO users (extension, name) VALUES ('201','" + c.name + "');\n";
        // Called directly and not through read_dump_plan, because the checks look into the Plan's
        // own steps and notes and not into JSON.
        const Result<Plan> plan = read_freepbx_dump(dump, c.custom);
        ASSERT_TRUE(plan);
        expect_fitted_plan_passes(*plan);
        ASSERT_FALSE(plan->steps.empty());
        // The dump has a single extension and nothing else, so its step is the first one and
        // carries the name.
        EXPECT_EQ(plan->steps[0].arguments.at("display_name"), c.want);
        // Must come before the next check: begin() + c.notes.size() would run past the end if the
        // plan held fewer notes than the case wants.
        ASSERT_GE(plan->skipped.size(), c.notes.size());
        EXPECT_EQ(std::vector<std::string>(plan->skipped.begin(), plan->skipped.begin() + c.notes.size()), c.notes);
        // Other notes may follow, but none may speak of the encoding again. For the UTF-8 case,
        // which expects no notes, the loop covers the whole list.
        for (std::size_t i = c.notes.size(); i < plan->skipped.size(); ++i) {
            EXPECT_EQ(plan->skipped[i].find("Windows-1252"), std::string::npos) << plan->skipped[i];
        }
    }
    // Every byte is a character: the five the code page leaves open stand for themselves.
    EXPECT_EQ(windows_1252_to_utf8("\x81\x8d\x8f\x90\x9d"), "\u0081\u008d\u008f\u0090\u009d");
    // Between 0x80 and 0x9f a byte is mostly not its own code point: 0x96 becomes the dash U+2013.
    // From 0xa0 up the two agree, so 0xff becomes U+00FF, which takes two bytes in UTF-8.
    EXPECT_EQ(windows_1252_to_utf8("\x84\x93\x96\x9f\xa0\xff"), "\u201e\u201c\u2013\u0178\u00a0\u00ff");
}

// The bytes of the text in a wide form: each ASCII letter with `width` - 1 zero bytes, before it
// (big-endian) or after it.
std::string widened(std::string_view text, std::size_t width, bool big_endian) {
    std::string bytes;
    for (const char c : text) {
        // The letter I (0x49) at width 2 becomes 00 49 in big-endian and 49 00 in little-endian
        // form; at width 4 there are three zero bytes instead of one.
        if (big_endian) bytes.append(width - 1, '\0');
        bytes += c;
        if (!big_endian) bytes.append(width - 1, '\0');
    }
    return bytes;
}

// A dump written two or four bytes to a letter (as PowerShell's > saves one) holds no statement
// read a byte at a time: it is refused naming its form and what to do, with or without a
// byte-order mark, where it used to be read as an office with nothing in it.
TEST(FreePbxFrame, ADumpInUtf16OrUtf32SaysItsEncoding) {
    const std::string dump = "INSERT INTO users (extension, name) VALUES ('201','Anna');\n";
    // This advice is for the dump alone. A custom file in a wide form gets its own sentence, since
    // mysqldump does not write that file.
    const std::string advice =
        ", two or four bytes to a letter, where the database's dump tool writes UTF-8; a dump saved through "
        "PowerShell's > is written so. Write it with mysqldump's --result-file=asterisk.sql instead, or save it again "
        "as UTF-8, and upload that";
    // The UTF-32 mark ff fe 00 00 begins with the UTF-16 mark ff fe, so testing the shorter mark
    // first would name the wrong form. It is built with an explicit length of 4, because a plain
    // literal would end at its first zero byte. In the cases without a mark, the zero bytes around
    // the letters are what gives the form away.
    struct Case {
        std::string label;
        std::string dump;
        std::string custom;
        std::string refusal;
    } cases[] = {
        {"UTF-16 with its mark", "\xff\xfe" + widened(dump, 2, false), "", "the dump is written in UTF-16 (little-endian)" + advice},
        {"UTF-16 big-endian with its mark", "\xfe\xff" + widened(dump, 2, true), "",
         "the dump is written in UTF-16 (big-endian)" + advice},
        {"UTF-16 without a mark", widened(dump, 2, false), "", "the dump is written in UTF-16 (little-endian)" + advice},
        {"UTF-32 with its mark", std::string("\xff\xfe\0\0", 4) + widened(dump, 4, false), "",
         "the dump is written in UTF-32 (little-endian)" + advice},
        {"UTF-32 big-endian without a mark", widened(dump, 4, true), "",
         "the dump is written in UTF-32 (big-endian)" + advice},
        {"a custom file in UTF-16", dump, "\xff\xfe" + widened("[my-route]\n", 2, false),
         "extensions_custom.conf is written in UTF-16 (little-endian), two or four bytes to a letter, where Asterisk "
         "reads its files as UTF-8; save it again as UTF-8 and upload that"},
        {"UTF-8 with its mark is read", "\xef\xbb\xbf" + dump, "", ""},
        {"a value holding an escaped zero byte is read", "INSERT INTO users (extension, name) VALUES ('201','A\\0');\n",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Plan> plan = read_freepbx_dump(c.dump, c.custom);
        // An empty refusal means that the text must be read. The escaped zero is such a case: the
        // dump holds a backslash and the digit 0, not a zero byte, so it must not be taken for a
        // wide form.
        if (c.refusal.empty()) {
            ASSERT_TRUE(plan) << plan.error().text();
            expect_fitted_plan_passes(*plan);
            continue;
        }
        // One file in a wide form refuses the whole read: in the custom file's case the dump
        // itself is plain UTF-8, and still no plan comes back.
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().text(), c.refusal);
    }
}

}  // namespace
}  // namespace quolix::moving
