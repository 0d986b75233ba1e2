#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "moving/freepbx_context.hpp"
#include "moving/freepbx_frame.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/plan_json.hpp"
#include "moving/sql_dump.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Recording 1 has a file, 2 has none; the menus' rows follow as the case writes them.
std::string menu_dump(const std::vector<std::pair<std::string, std::string>>& menus, const std::string& more) {
    std::string text =
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Welcome','custom/welcome'),('2','Empty','');\n";
    if (!menus.empty()) {
        text += "INSERT INTO ivr_details (id, name, announcement) VALUES ";
        for (std::size_t i = 0; i < menus.size(); ++i) {
            text += fmt::format("{}('{}','menu','{}')", i ? "," : "", menus[i].first, menus[i].second);
        }
        text += ";\n";
    }
    return text + more;
}

TEST(FreePbxFrame, MenusAreNumberedFrom9001ByIdPassingNumbersInUse) {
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
        DumpContext context(dump);
        prepare_dump_context(context, "");
        EXPECT_EQ(context.menu_numbers, c.want);
        EXPECT_EQ(context.recording_lookup.size(), 2u);
    }
}

TEST(FreePbxFrame, TheCustomFileSaysWhereItsContextsGo) {
    using Gotos = std::unordered_map<std::string, std::string>;
    using Names = std::set<std::string, std::less<>>;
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

TEST(FreePbxFrame, SectionsRunInTheirOrderAndTheCustomFileIsFollowed) {
    const SqlDump dump = read_sql_dump(
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES "
        "('1','Office','3','ext-local,201,1','my-night,s,1');\n"
        "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','08:00-17:00|mon-fri|*|*');\n"
        "INSERT INTO incoming (extension, destination) VALUES ('4930123','timeconditions,1,1');\n"
        "INSERT INTO users (extension, name, recording_in_external) VALUES ('201','Ann','dontcare');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678');\n"
        "INSERT INTO queues_config (extension) VALUES ('700');\n");
    const Result<Plan> plan = read_freepbx_tables(dump, "[my-night]\nexten => s,1,Goto(ext-local,202,1)\n");
    ASSERT_TRUE(plan.ok());
    const json want = {
        {"skipped", {"the queues of this dump did not come over: reading them is not part of this build yet",
                     "the inbound routes of this dump did not come over: reading them is not part of this build yet"}},
        {"sounds", json::array()},
        {"steps",
         {{{"action", "endpoint.add"},
           {"arguments", {{"extension", "201"}, {"display_name", "Ann"}, {"secret", "12345678"}}},
           {"what", "extension 201, Ann"}},
          {{"action", "schedule.add"},
           {"arguments",
            {{"schedule_name", "Office"},
             {"hours_from", "08:00"},
             {"hours_to", "17:00"},
             {"hours_days", "mon-fri"},
             {"closed_announcement", "vm-goodbye"},
             {"closed_target", "202"}}},
           {"what", "schedule Office: 08:00 to 17:00, mon-fri, outside them 202 rings"}}}},
    };
    EXPECT_EQ(plan_to_json(*plan), want);
}

}  // namespace
}  // namespace quolix::moving
