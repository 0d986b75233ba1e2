// Ways that lead a call round in a circle (rows no write's check saw, as an older system or a
// restore leaves them) end the closed way once the call comes back to a ring group, queue or menu
// it passed; a long way that never comes back goes on to its end, and a caller whose call back was
// refused goes back into the wait they left.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/queue_wait.hpp"
#include "real_asterisk/outside_call.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

// The lines of `text` that hold `needle`.
std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST_F(RealAsterisk, WaysInACircleEndWhereTheCallComesBack) {
    office.extension("207");
    for (const char* name : {"671", "672", "816", "817"}) office.watch(name);
    for (const char* group : {"671", "672"}) {
        EXPECT_TRUE(made("group.add", {{"group_number", group}, {"group_label", "Kreis"}, {"group_seconds", "2"}}));
        EXPECT_TRUE(made("group.member", {{"member_group", group}, {"member_extension", "207"}, {"member_on", "yes"}}));
    }
    for (const char* menu : {"816", "817"}) {
        EXPECT_TRUE(made("menu.add", {{"menu_number", menu}, {"menu_label", "Kreis"}, {"menu_announcement", "beep"},
                                      {"menu_timeout", ""}, {"menu_invalid", ""}}));
        EXPECT_TRUE(made("menu.choice", {{"choice_menu", menu}, {"choice_digit", "1"}, {"choice_target", "207"}}));
    }
    // Each sends what it does not take to the other: no write's check lets that through.
    ASSERT_TRUE(office.query("UPDATE ring_groups SET unanswered = CASE number WHEN '671' THEN '672' ELSE '671' END "
                             "WHERE number IN ('671', '672') RETURNING number"));
    ASSERT_TRUE(office.query("UPDATE menus SET seconds = 1, timeout_target = CASE number WHEN '816' THEN '817' "
                             "ELSE '816' END WHERE number IN ('816', '817') RETURNING number"));
    EXPECT_TRUE(made("routing.apply", nlohmann::json::object()));
    const std::size_t mark = office.log_mark();
    // Once round: the call passes each, and ends as it comes back to the first. A group is
    // left after it rang, a menu's number is met on the way in, the first's once more.
    struct Case {
        const char* first;
        const char* second;
        const char* passed;  // the step each pass leaves
        std::size_t first_met;
    } cases[] = {
        {"671", "672", "quolix: ring group {} rang out", 1},
        {"816", "817", "quolix: menu {} from", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::size_t steps = office.steps_mark();
        const auto known = office.call_ids();
        call_from_inside(office, c.first);
        EXPECT_TRUE(office.steps_show("@quolix-closed:", steps, 30s)) << office.steps_since(steps);
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
        // The call's record says where it came back round, not only Asterisk's log.
        const auto calls = office.ended_calls(known, 1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front().at("circle"), c.first);
        const std::string seen = office.steps_since(steps);
        EXPECT_EQ(count_of(seen, fmt::format(fmt::runtime(c.passed), c.first)), c.first_met) << seen;
        EXPECT_EQ(count_of(seen, fmt::format(fmt::runtime(c.passed), c.second)), 1u) << seen;
        EXPECT_NE(seen.find(fmt::format("came back to {} after -{}-{}", c.first, c.first, c.second)),
                  std::string::npos)
            << seen;
    }
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// Thirteen ring groups, each sending the call on to the next and the last to a mailbox, every
// link taken by the door: a long way, and no circle.
TEST_F(RealAsterisk, ALongChainOfGroupsIsNoCircle) {
    office.extension("205");
    std::vector<std::string> groups;
    for (int number = 681; number <= 693; ++number) groups.push_back(std::to_string(number));
    for (const auto& group : groups) office.watch(group);
    for (std::size_t i = groups.size(); i-- > 0;) {
        const std::string way = i + 1 == groups.size() ? "mailbox:205" : groups[i + 1];
        EXPECT_TRUE(made("group.add", {{"group_number", groups[i]}, {"group_label", "Kette"}, {"group_seconds", "2"},
                                       {"group_unanswered", way}}));
    }
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, groups.front());
    EXPECT_TRUE(office.steps_show("@quolix-unanswered:", steps, 30s)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    for (const auto& group : groups) {
        EXPECT_NE(seen.find(fmt::format("quolix: ring group {} rang out", group)), std::string::npos) << group;
    }
    EXPECT_NE(seen.find("QUOLIX_MAILBOX=205"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// The first of two waiting callers asks to be called back at a number nothing reaches: refused,
// they go back into the wait they left, first in line, with what is left of the longest wait,
// and their record holds the whole wait.
TEST_F(RealAsterisk, ARefusedCallBackGoesBackIntoTheWait) {
    const std::string gerd_secret = office.extension("207");
    // The agent's phone rings and is never picked up.
    Phone gerd(office.bundle(), office.run(), "waiting207", "207", gerd_secret, office.sip_port(),
               {"--auto-answer", "180"});
    office.watch("751");
    for (const auto& [action, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"queue.add", {{"queue_number", "751"}, {"queue_label", "Rückruf"}}},
             {"queue.member", {{"agent_queue", "751"}, {"agent_extension", "207"}, {"agent_on", "yes"}}},
             {"queue.update",
              {{"key", "751"}, {"queue_label", "Rückruf"}, {"queue_strategy", "ringall"}, {"queue_wait", "60"},
               {"recording", ""}, {"queue_announce", ""}, {"queue_callback", "yes"}}},
         }) {
        EXPECT_TRUE(made(action, arguments)) << action;
    }
    EXPECT_TRUE(rx_shows("pjsip show endpoint 207", "Not in use"));
    const std::size_t mark = office.log_mark();
    const std::size_t steps = office.steps_mark();
    const auto seen = office.call_ids();

    // Two callers from outside, one after the other, with numbers no route reaches.
    auto originate = [&](const std::string& caller) {
        office.ami(fmt::format("Action: Originate\r\nChannel: Local/751@quolix-dial\r\nApplication: Wait\r\n"
                               "Data: 90\r\nCallerID: {}\r\nAsync: true\r\n",
                               caller));
    };
    originate("4440101");
    ASSERT_TRUE(rx_shows("queue show 751", "1 call")) << office.steps_since(steps);
    originate("4440102");
    ASSERT_TRUE(rx_shows("queue show 751", "2 calls")) << office.steps_since(steps);

    // The first caller presses 1 on their side of the Local pair.
    // The line of `core show channels concise` of the caller's half, its fields split at "!": the
    // channel first, the unique id last.
    auto channel_of = [&](const std::string& caller, const std::string& half) {
        for (const std::string& line : lines_with(office.rx("core show channels concise"), "!" + caller + "!")) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '!');) fields.push_back(field);
            if (!fields.empty() && fields.front().ends_with(half)) return fields;
        }
        return std::vector<std::string>{};
    };
    const std::vector<std::string> waiting = channel_of("4440101", ";2");
    ASSERT_FALSE(waiting.empty()) << office.rx("core show channels concise");
    const std::string& first = waiting.front();
    // The first stay in the queue lasts a few seconds, so that the record shows whether it counts.
    EXPECT_TRUE(waited_in_queue(office, "751", "1. " + first + " ", 3));
    // The caller's own half: its unique id names the call.
    const std::vector<std::string> calling = channel_of("4440101", ";1");
    ASSERT_FALSE(calling.empty()) << office.rx("core show channels concise");
    office.ami(fmt::format("Action: PlayDTMF\r\nChannel: {}\r\nDigit: 1\r\nDuration: 250\r\n", calling.front()));
    EXPECT_TRUE(office.steps_show("quolix: could not take the call back", steps));
    // Back in line: the second Queue of the first caller joins at their place, with the wait left.
    ASSERT_TRUE(poll_until([&] { return lines_with(office.steps_since(steps), first + "\", \"751,").size() >= 2; },
                           20s))
        << office.steps_since(steps);
    const std::string again = lines_with(office.steps_since(steps), first + "\", \"751,")[1];
    EXPECT_NE(again.find(",,1\")"), std::string::npos) << "not back at the first place\n" << again;
    const std::size_t left_at = again.find("751,,,,") + 7;
    ASSERT_NE(left_at, std::string::npos + 7) << again;
    EXPECT_LT(std::stoi(again.substr(left_at)), 60) << again;
    EXPECT_TRUE(rx_shows("queue show 751", "1. " + first)) << office.rx("queue show 751");
    EXPECT_TRUE(rx_shows("queue show 751", "2 calls"));

    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    const std::string seen_steps = office.steps_since(steps);
    EXPECT_EQ(seen_steps.find("@quolix-closed:"), std::string::npos) << seen_steps;
    EXPECT_EQ(count_of(seen_steps, "quolix: queue 751 from"), 2u) << "the queue was entered anew\n" << seen_steps;

    // The record's wait is the wait of both stays in the queue, as Asterisk's queue log counts
    // them: each stay there is a difference of two whole-second clock readings, less than a second
    // off either way, so two stays may be up to two seconds off the record's own stamps.
    std::int64_t logged = 0;
    for (const std::string& line : lines_with(read_file(office.run() / "log" / "queue_log"), waiting.back() + "|751|")) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
        if (fields.size() < 6) continue;
        if (fields[4] == "EXITWITHKEY" && fields.size() >= 9) logged += std::stoll(fields[8]);
        if (fields[4] == "ABANDON" && fields.size() >= 8) logged += std::stoll(fields[7]);
    }
    const auto calls = office.ended_calls(seen, 2);
    const auto record = std::find_if(calls.begin(), calls.end(), [&](const CallRow& call) {
        return call.at("id") == calling.back();
    });
    ASSERT_NE(record, calls.end());
    ASSERT_FALSE(record->at("waited_ms").empty());
    EXPECT_NEAR(std::stod(record->at("waited_ms")), static_cast<double>(logged * 1000), 2100.0);
    EXPECT_EQ(record->at("queue"), "751");
    EXPECT_EQ(record->at("abandoned"), "t");
    // The agent is in no queue of this case's any more, as other cases count theirs.
    EXPECT_TRUE(made("queue.remove", {{"key", "751"}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
