#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

json queue(std::string number, std::string label, std::string strategy, std::string wait) {
    // A queue without a name is named by its number alone.
    return plan_step("queue.add", label.empty() ? "queue " + number : "queue " + number + ", " + label,
                     {{"queue_number", number}, {"queue_label", label}, {"queue_strategy", strategy}, {"queue_wait", wait}});
}

json agent(std::string number, std::string extension) {
    return plan_step("queue.member", "queue " + number + " has agent " + extension,
                     {{"agent_queue", number}, {"agent_extension", extension}, {"agent_on", "yes"}});
}

std::string not_an_extension(std::string number, std::string quoted) {
    return "queue " + number + ": the member " + quoted + " is not an extension";
}

std::string phone_left(std::string number, std::string quoted, std::string extension) {
    return "queue " + number + ": the member " + quoted + " is the phone of " + extension + ", which was not carried over";
}

std::string strategy_note(std::string number, std::string strategy) {
    return "queue " + number + " used the strategy " + strategy + ", which this system does not offer; ringall instead";
}

TEST(FreePbxQueues, QueuesComeOverWithStrategyWaitAndAgents) {
    const json plan = read_dump_plan(
        "INSERT INTO queues_config (extension, descr, maxwait) VALUES ('700','Sales','0'),('701','Linear','5 min'),\n"
        "('702','',NULL),('703','Memory','300'),('700','Again','x');\n"
        "INSERT INTO queues_details (id, keyword, data) VALUES ('700','member','Local/201@from-queue/n,0'),\n"
        "('701','strategy','linear'),('702','strategy','RingAll'),('703','strategy','rrmemory'),\n"
        "('700','member','Local/202'),('700','member','PJSIP/203,0'),('700','member','Local/'),\n"
        "('700','Member','Local/204'),('700','members','Local/205'),('799','member','Local/299'),\n"
        "('701','member','Local/206@from-queue/n,1'),('701','strategy','random');\n");
    // A wait is read as a number, here of minutes; one that is no number comes over as no limit, named.
    const json want = plan_of(
        {queue("700", "Sales", "ringall", "0"), agent("700", "201"), agent("700", "202"),
         queue("701", "Linear", "ringall", "300"), agent("701", "206"), queue("702", "", "ringall", ""),
         queue("703", "Memory", "rrmemory", "300"),
         // A second row of one number reads the same members again.
         queue("700", "Again", "ringall", "0"), agent("700", "201"), agent("700", "202")},
        {phone_left("700", "\"PJSIP/203,0\"", "203"), not_an_extension("700", "\"Local/\""),
         strategy_note("701", "linear"),
         "queue 701 rang its agents by rank (206 at 1), an agent of a higher rank only when those before were busy; "
         "here a queue rings its agents alike, by its strategy alone",
         // A second row of one queue says nothing new.
         strategy_note("702", "RingAll"),
         "queue 700, Again: the longest wait x is no limit here; it is 0 to 3600 seconds",
         // Rows that are no member, of a queue the dump lacks, or a second strategy: named by their keywords
         // and queues.
         "the dump holds queue settings that this system keeps its own way, so they stay behind: Member of queue 700, "
         "members of queue 700, member of queue 799, strategy of queue 701"});
    EXPECT_EQ(plan, want);
}

TEST(FreePbxQueues, AnAbsentLongestWaitStaysEmpty) {
    const json plan = read_dump_plan("INSERT INTO queues_config (extension, descr) VALUES ('710','Plain');\n");
    EXPECT_EQ(plan, plan_of(json::array({queue("710", "Plain", "ringall", "")}), {}));
}

// A queue here that took nobody sends the call to its first agent's mailbox, or plays the closed
// announcement when it has no agent: where the old one sent such calls is noted beside that, but
// for a hang-up, which comes along.
TEST(FreePbxQueues, WhereCallsNobodyTookWentIsNoted) {
    const json plan = read_dump_plan(
        "INSERT INTO queues_config (extension, descr, maxwait, dest) VALUES ('700','Sales','60','ext-local,201,1'),\n"
        "('701','Mail','60','ext-local,vmu201,1'),('702','Quiet','60','app-blackhole,hangup,1'),('703','None','60','');\n"
        "INSERT INTO queues_details (id, keyword, data) VALUES ('701','member','PJSIP/209,0'),"
        "('701','member','Local/204@from-queue/n,0'),('701','member','Local/205@from-queue/n,0');\n");
    ASSERT_FALSE(plan.is_null());
    const std::string nobody_in_it = "here it has nobody in it, so its callers hear the closed announcement";
    EXPECT_EQ(plan["skipped"],
              json({"queue 700 went on to 201 when nobody took the call; " + nobody_in_it,
                    "queue 701: the member \"PJSIP/209,0\" is the phone of 209, which was not carried over",
                    "queue 701 went on to the mailbox of 201 when nobody took the call; here such a call goes to the "
                    "mailbox of the first member, 204, where the office takes messages, and otherwise hears that "
                    "nobody is free; outside the hours it hears the closed announcement"}));
    EXPECT_EQ(plan["steps"].back(), plan_step("queue.update", "queue 702: where a call goes that nobody took",
                                              {{"key", "702"},
                                               {"queue_label", "Quiet"},
                                               {"queue_strategy", "ringall"},
                                               {"queue_wait", "60"},
                                               {"recording", ""},
                                               {"queue_unanswered", "hangup"}}));
}

// A member is an extension however the queue names it: through the dial plan, or by its phone
// over either SIP driver where the extension comes over. A phone channel that dials something
// else is no extension.
TEST(FreePbxQueues, AMemberNamedByItsPhoneIsThatExtension) {
    struct Case {
        std::string member;
        std::optional<std::string> agent;
        std::string note;
    } cases[] = {
        {"PJSIP/211,0", "211", ""},
        {"PJSIP/211", "211", ""},
        // A rank above 0 is named: here every agent is rung alike.
        {"SIP/212,1", "212",
         "queue 400 rang its agents by rank (212 at 1), an agent of a higher rank only when those before were busy; "
         "here a queue rings its agents alike, by its strategy alone"},
        {"Local/213@from-queue/n,0", "213", ""},
        {"PJSIP/215,0", std::nullopt, phone_left("400", "\"PJSIP/215,0\"", "215")},
        {"PJSIP/0301234@provider,0", std::nullopt, not_an_extension("400", "\"PJSIP/0301234@provider,0\"")},
        {"PJSIP/anna,0", std::nullopt, not_an_extension("400", "\"PJSIP/anna,0\"")},
        {"IAX2/214,0", std::nullopt, not_an_extension("400", "\"IAX2/214,0\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const json plan = read_dump_plan(
            "INSERT INTO users (extension, name, voicemail, recording_in_external) VALUES ('211','A','novm','dontcare'),"
            "('212','B','novm','dontcare'),"
            "('213','C','novm','dontcare');\n"
            "INSERT INTO sip (id, keyword, data) VALUES ('211','secret','12345678'),('212','secret','12345678'),"
            "('213','secret','12345678');\n"
            "INSERT INTO queues_config (extension, descr, maxwait) VALUES ('400','Q','60');\n"
            "INSERT INTO queues_details (id, keyword, data) VALUES ('400','member','" +
            c.member + "');\n");
        ASSERT_FALSE(plan.is_null());
        std::vector<json> queue_steps;
        for (const json& step : plan["steps"]) {
            if (step["action"].get<std::string>().starts_with("queue.")) queue_steps.push_back(step);
        }
        if (c.agent) {
            EXPECT_EQ(queue_steps, (std::vector<json>{queue("400", "Q", "ringall", "60"), agent("400", *c.agent)}));
            EXPECT_EQ(plan["skipped"], c.note.empty() ? json::array() : json::array({c.note}));
        } else {
            EXPECT_EQ(queue_steps, std::vector<json>{queue("400", "Q", "ringall", "60")});
            EXPECT_EQ(plan["skipped"], json::array({c.note}));
        }
    }
}

// A queue here plays no recording to a caller who joins it: the old one's is named, by its name
// where the dump has the recording, else by its id; none and 0 are no announcement.
TEST(FreePbxQueues, AJoinAnnouncementIsNoted) {
    const json plan = read_dump_plan(
        "INSERT INTO recordings (id, displayname, filename) VALUES ('4','Bitte warten','custom/warten');\n"
        "INSERT INTO queues_config (extension, descr, maxwait, joinannounce_id) VALUES ('400','A','60','4'),"
        "('401','B','60','9'),('402','C','60','0'),('403','D','60','');\n");
    ASSERT_FALSE(plan.is_null());
    const std::string lost =
        " to every caller who joined it; a queue here plays no recording of its own, so it was not carried over and "
        "callers hear only the music: a menu in front of the queue can play it";
    EXPECT_EQ(plan["skipped"], json({"queue 400 played the recording Bitte warten" + lost,
                                     "queue 401 played the recording 9" + lost}));
}

}  // namespace
}  // namespace quolix::moving
