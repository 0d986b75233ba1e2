// A caller from outside changes hands on every way a call does in an office: a blind transfer, an
// attended transfer after the colleague answered and one before (the caller joined to a line that
// still waits or rings), the Manager's Redirect of a waiting caller, and a call back. Each way
// leads into a queue, a ring group and a menu, where the colleague answers and sends the caller
// back into that place once more. Each is judged by where the caller ends (the place rings the
// colleague again, never the closed way), by the caller's one record (who answered, each queue
// with its wait and outcome) and by the records around it: a line the caller took over counts in
// no queue, and no record has a time below zero or an answer after its end.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/outside_line.hpp"
#include "real_asterisk/queue_wait.hpp"

namespace quolix::testing::real {
namespace {

// The first hands: the queue an inbound number rings (Carla, 203). The places the call is handed
// into, each reaching Dora (204): a queue, a ring group, and a menu whose key 1 and whose silence
// both lead to her.
constexpr const char* first_queue = "781";
constexpr const char* inbound_number = "4930555781";
constexpr const char* customer = "5557810";  // a customer a call back reaches over the line

// The step of the menu's announcement, whichever channel hears it.
constexpr const char* menu_plays = "@quolix-menu-883:3] BackGround(";

enum class Way { blind, attended_answered, attended_before_answer, redirect, call_back };
enum class Place { queue, group, menu };

struct PlaceOf {
    Place place;
    const char* number;
    const char* entered;  // the step each coming in leaves
};
constexpr PlaceOf places[] = {
    {Place::queue, "782", "quolix: queue 782 from"},
    {Place::group, "655", "quolix: ring group 655 from"},
    {Place::menu, "883", "quolix: menu 883 from"},
};

const char* way_name(Way way) {
    switch (way) {
        case Way::blind: return "a blind transfer";
        case Way::attended_answered: return "an attended transfer after the answer";
        case Way::attended_before_answer: return "an attended transfer before the answer";
        case Way::redirect: return "the Manager's Redirect of the waiting caller";
        case Way::call_back: return "a call back, handed on by a blind transfer";
    }
    return "?";
}

const char* place_name(Place place) {
    switch (place) {
        case Place::queue: return "into a queue";
        case Place::group: return "into a ring group";
        case Place::menu: return "into a menu";
    }
    return "?";
}

// One row of `calls`, as JSON.
std::vector<nlohmann::json> rows_since(Office& office, const std::set<std::string>& seen) {
    const auto text = office.query(
        "SELECT COALESCE(json_agg(row_to_json(c) ORDER BY c.started_at), '[]')::text FROM calls c");
    std::vector<nlohmann::json> rows;
    for (auto& row : nlohmann::json::parse(text.value_or("[]"))) {
        if (!seen.contains(row["id"].get<std::string>())) rows.push_back(row);
    }
    return rows;
}

// The queues of a record's stays, as "queue answered abandoned", in order.
std::vector<std::string> stays_of(const nlohmann::json& row) {
    std::vector<std::string> out;
    if (!row["queue_stays"].is_array()) return out;
    for (const auto& stay : row["queue_stays"]) {
        out.push_back(fmt::format("{} {} {}", stay["queue"].get<std::string>(),
                                  stay["answered"].get<bool>() ? "answered" : "-",
                                  stay["abandoned"].get<bool>() ? "abandoned" : "-"));
    }
    return out;
}

class HandedOn : public RealAsterisk {
protected:
    void SetUp() override {
        line_ = &outside_line(office);
        office.extension("203");
        office.extension("204");
        carla_ = &office.phone("203");
        dora_ = &office.phone("204");
        for (const char* name : {first_queue, "782", "655", "883", customer}) office.watch(name);
        EXPECT_TRUE(made("queue.add", {{"queue_number", first_queue}, {"queue_label", "Annahme"}, {"queue_agents", "203"}}));
        EXPECT_TRUE(made("queue.add", {{"queue_number", "782"}, {"queue_label", "Kollegen"}, {"queue_agents", "204"}}));
        EXPECT_TRUE(made("group.add", {{"group_number", "655"}, {"group_label", "Kollegen"}, {"group_members", "204"}}));
        EXPECT_TRUE(made("menu.add", {{"menu_number", "883"}, {"menu_label", "Weiter"}, {"menu_announcement", "beep"},
                                      {"menu_timeout", "204"}, {"menu_invalid", ""}, {"menu_keys", "1=204"}}));
        EXPECT_TRUE(route_line_in(office, inbound_number, first_queue));
        EXPECT_TRUE(made("outbound.add", {{"route_pattern", "_5557X."}, {"route_trunk", "fernruf"}}));
        EXPECT_TRUE(rx_shows(std::string("queue show ") + first_queue, "203"));
        EXPECT_TRUE(rx_shows("queue show 782", "204"));
        EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "Not in use"));
        EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
        mark_ = office.log_mark();
    }

    void TearDown() override {
        EXPECT_TRUE(made("outbound.remove", {{"key", "_5557X."}, {"confirm", "yes"}}));
        EXPECT_TRUE(made("inbound.remove", {{"key", inbound_number}, {"confirm", "yes"}}));
        EXPECT_TRUE(made("menu.remove", {{"key", "883"}, {"confirm", "yes"}}));
        EXPECT_TRUE(made("group.remove", {{"key", "655"}, {"confirm", "yes"}}));
        for (const char* queue : {first_queue, "782"}) {
            EXPECT_TRUE(made("queue.remove", {{"key", queue}, {"confirm", "yes"}}));
        }
        EXPECT_EQ(office.quolix_errors_since(mark_), std::vector<std::string>{});
        // No record of the whole run has a time below zero or an answer after its end.
        EXPECT_EQ(office.query("SELECT count(*) FROM calls WHERE talk_ms < 0 OR ring_ms < 0 OR waited_ms < 0 "
                               "OR human_answered_at > ended_at OR EXISTS (SELECT 1 FROM "
                               "jsonb_array_elements(COALESCE(queue_stays, '[]')) s "
                               "WHERE (s->>'waited_ms')::bigint < 0)"),
                  "0");
        RealAsterisk::TearDown();
    }

    // Dora's phone rings with a call it had not had since `mark`.
    ::testing::AssertionResult dora_rings(std::size_t mark) { return dora_->log_shows("Incoming call", mark, 30s); }

    // The caller reaches Dora in the place: in the menu the caller presses 1, or (a call back's
    // customer, who presses nothing) the menu's silence leads there.
    void reach_dora(const PlaceOf& place, Way way, Phone* caller, std::size_t steps) {
        if (place.place != Place::menu || way == Way::call_back) return;
        ASSERT_TRUE(poll_until([&] { return count_of(office.steps_since(steps), menu_plays) >= 1; }, 30s))
            << office.steps_since(steps);
        caller->press("1");
    }

    void hand_on(Way way, const PlaceOf& place) {
        SCOPED_TRACE(std::string(way_name(way)) + " " + place_name(place.place));
        // What a row before left behind (a row that failed) is no part of this one.
        carla_->hang_up();
        dora_->hang_up();
        hang_up_all(office);
        ASSERT_TRUE(calls_ended(office));
        const auto seen = office.call_ids();
        const std::size_t steps = office.steps_mark();
        std::size_t carla_mark = carla_->log_size();
        std::size_t dora_mark = dora_->log_size();
        const std::string place_uri = fmt::format("sip:{}@127.0.0.1:{}", place.number, office.sip_port());

        // The caller comes in and Carla's phone rings.
        std::unique_ptr<Phone> caller;
        std::string caller_number = "4917600781";
        if (way == Way::call_back) {
            line_->provider->answer_invites_with(picks_up);
            office.ami(fmt::format("Action: Originate\r\nChannel: Local/{0}@quolix-dial\r\nContext: quolix-internal\r\n"
                                   "Exten: {1}\r\nPriority: 1\r\nCallerID: {0}\r\nTimeout: 60000\r\nAsync: true\r\n",
                                   first_queue, customer));
        } else {
            caller_number += std::to_string(static_cast<int>(way)) + std::to_string(static_cast<int>(place.place));
            caller = caller_at_provider(office, "handed" + caller_number, caller_number);
            caller->dial(call_to(line_->contact, inbound_number));
        }
        ASSERT_TRUE(carla_->log_shows("Incoming call", carla_mark, 30s)) << office.steps_since(steps);

        // The first hands: Carla answers, except where the Manager redirects the waiting caller.
        if (way != Way::redirect) {
            carla_->answer();
            ASSERT_TRUE(carla_->log_shows("state changed to CONFIRMED", carla_mark));
            ASSERT_TRUE(rx_shows("bridge show all", " 2 basic ")) << office.steps_since(steps);
        }
        carla_mark = carla_->log_size();

        // The hand-over into the place.
        switch (way) {
            case Way::blind:
            case Way::call_back:
                ASSERT_TRUE(transfer_and_let_go(*carla_, place_uri));
                reach_dora(place, way, caller.get(), steps);
                break;
            case Way::redirect: {
                const std::string channel = line_channel(office);
                ASSERT_FALSE(channel.empty()) << office.rx("core show channels concise");
                office.ami(fmt::format("Action: Redirect\r\nChannel: {}\r\nContext: quolix-dial\r\nExten: {}\r\n"
                                       "Priority: 1\r\n",
                                       channel, place.number));
                reach_dora(place, way, caller.get(), steps);
                break;
            }
            case Way::attended_answered:
            case Way::attended_before_answer: {
                carla_->dial(place_uri);
                if (place.place == Place::menu) {
                    // Carla's line hears the menu.
                    ASSERT_TRUE(poll_until(
                        [&] { return count_of(office.steps_since(steps), menu_plays) >= 1; }, 30s))
                        << office.steps_since(steps);
                    if (way == Way::attended_answered) carla_->press("1");
                }
                if (way == Way::attended_answered) {
                    ASSERT_TRUE(dora_rings(dora_mark)) << office.steps_since(steps);
                    dora_->answer();
                    ASSERT_TRUE(dora_->log_shows("state changed to CONFIRMED", dora_mark));
                    ASSERT_TRUE(poll_until([&] { return count_of(office.rx("bridge show all"), " 2 basic ") >= 2; }, 15s))
                        << office.rx("bridge show all");
                } else if (place.place != Place::menu) {
                    // The line waits in the queue, or rings the group, while Dora's phone rings.
                    ASSERT_TRUE(dora_rings(dora_mark)) << office.steps_since(steps);
                }
                const int line_call = made_call(*carla_, carla_mark);
                ASSERT_GE(line_call, 0) << carla_->log();
                carla_->join_held_call_to(line_call);
                ASSERT_TRUE(poll_until(
                    [&] { return office.rx("core show channels concise").find("PJSIP/203-") == std::string::npos; },
                    20s))
                    << "Carla is still on the call\n" << office.rx("core show channels concise");
                if (way == Way::attended_before_answer) reach_dora(place, way, caller.get(), steps);
                break;
            }
        }

        // Dora takes the caller (in a queue or group she was ringing already)...
        if (way != Way::attended_answered) {
            ASSERT_TRUE(dora_rings(dora_mark)) << office.steps_since(steps);
            dora_->answer();
            ASSERT_TRUE(dora_->log_shows("state changed to CONFIRMED", dora_mark)) << office.steps_since(steps);
        }
        ASSERT_TRUE(poll_until([&] { return count_of(office.rx("bridge show all"), " 2 basic ") >= 1; }, 15s));
        // ...and sends the caller back into the place, where the caller ends: Dora's phone rings
        // again, with the caller pressing 1 once more in the menu.
        dora_mark = dora_->log_size();
        const std::size_t back = office.steps_mark();
        ASSERT_TRUE(transfer_and_let_go(*dora_, place_uri));
        reach_dora(place, way, caller.get(), back);
        EXPECT_TRUE(dora_rings(dora_mark)) << office.steps_since(steps);
        const std::string seen_steps = office.steps_since(steps);
        EXPECT_GE(count_of(seen_steps, place.entered), 2u) << seen_steps;
        EXPECT_EQ(seen_steps.find("a circle"), std::string::npos) << seen_steps;
        EXPECT_EQ(seen_steps.find("@quolix-closed:"), std::string::npos) << seen_steps;

        // The caller gives up while Dora's phone rings.
        if (caller) {
            caller->hang_up();
        } else {
            const std::string channel = line_channel(office);
            ASSERT_FALSE(channel.empty());
            office.rx("channel request hangup " + channel);
        }
        ASSERT_TRUE(calls_ended(office)) << office.rx("core show channels concise");

        // The caller's one record.
        const std::vector<nlohmann::json> rows = rows_since(office, seen);
        std::vector<nlohmann::json> callers;
        for (const auto& row : rows) {
            const bool is_callers = way == Way::call_back ? row["dialled"] == customer
                                                          : row["from_number"].is_string() &&
                                                                row["from_number"].get<std::string>().ends_with(
                                                                    caller_number.substr(2));
            if (is_callers) callers.push_back(row);
        }
        ASSERT_EQ(callers.size(), 1u) << nlohmann::json(rows).dump(1);
        const nlohmann::json& call = callers.front();
        EXPECT_EQ(call["answered_by"], "204") << call.dump(1);
        std::vector<std::string> stays = {std::string(first_queue) + (way == Way::redirect ? " - -" : " answered -")};
        // Joined after Dora answered Carla's line there, the caller waited in the queue only when
        // sent back into it.
        if (place.place == Place::queue) {
            stays.push_back(way == Way::attended_answered ? "782 - abandoned" : "782 answered abandoned");
        }
        EXPECT_EQ(stays_of(call), stays) << call.dump(1);
        EXPECT_EQ(call["queue"], place.place == Place::queue ? "782" : first_queue) << call.dump(1);
        EXPECT_EQ(call["abandoned"], place.place == Place::queue) << call.dump(1);
        EXPECT_TRUE(call["circle"].is_null()) << call.dump(1);

        // Carla's own line: one the caller took over counts in no queue; one Dora answered is a
        // call of Carla's to Dora.
        for (const auto& row : rows) {
            if (row["id"] == call["id"] || row["from_number"] != "203") continue;
            if (way == Way::attended_before_answer) {
                EXPECT_EQ(row["taken_over_by"], call["id"]) << row.dump(1);
                EXPECT_TRUE(row["queue"].is_null() && row["queue_stays"].is_null()) << row.dump(1);
                EXPECT_TRUE(row["human_answered_at"].is_null()) << row.dump(1);
            } else {
                EXPECT_TRUE(row["taken_over_by"].is_null()) << row.dump(1);
            }
            if (way == Way::attended_answered) EXPECT_EQ(row["answered_by"], "204") << row.dump(1);
        }
    }

    OutsideLine* line_ = nullptr;
    Phone* carla_ = nullptr;
    Phone* dora_ = nullptr;
    std::size_t mark_ = 0;
};

TEST_F(HandedOn, ByABlindTransfer) {
    for (const auto& place : places) hand_on(Way::blind, place);
}

TEST_F(HandedOn, ByAnAttendedTransferAfterTheAnswer) {
    for (const auto& place : places) hand_on(Way::attended_answered, place);
}

// The caller joined to Carla's line while it still waits in the queue, rings the group or hears
// the menu: Asterisk moves the caller into the line's place.
TEST_F(HandedOn, ByAnAttendedTransferBeforeTheAnswer) {
    for (const auto& place : places) hand_on(Way::attended_before_answer, place);
}

// An operator moves a caller who waits in the first queue: no give-up there.
TEST_F(HandedOn, ByTheManagersRedirect) {
    for (const auto& place : places) hand_on(Way::redirect, place);
}

TEST_F(HandedOn, AsACallBack) {
    for (const auto& place : places) hand_on(Way::call_back, place);
}

// Carla answers in one queue and joins the caller to her line while it waits in a colleague's;
// the caller gives up there. The caller's record holds both queues: answered in the first, the
// wait since the join and the give-up in the second. Carla's line is the caller's call and counts
// in no queue, and the board counts the call in each queue once, where it happened.
TEST_F(RealAsterisk, ACallerJoinedToALineWaitingInAQueueGivesUpThere) {
    OutsideLine& line = outside_line(office);
    office.extension("203");
    office.extension("204");
    Phone& carla = office.phone("203");
    Phone& dora = office.phone("204");
    for (const char* name : {"786", "787"}) office.watch(name);
    EXPECT_TRUE(made("queue.add", {{"queue_number", "786"}, {"queue_label", "Annahme"}, {"queue_agents", "203"}}));
    EXPECT_TRUE(made("queue.add", {{"queue_number", "787"}, {"queue_label", "Technik"}, {"queue_agents", "204"}}));
    EXPECT_TRUE(route_line_in(office, "4930555786", "786"));
    EXPECT_TRUE(rx_shows("queue show 786", "203"));
    EXPECT_TRUE(rx_shows("queue show 787", "204"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 203", "Not in use"));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 204", "Not in use"));
    // The board counts today's calls: the call and the look at the board fall on one day.
    ASSERT_TRUE(away_from_midnight());
    const std::size_t mark = office.log_mark();
    const auto seen = office.call_ids();
    // The board's figures of today before the call: the call adds to them.
    const auto counted = [&](const char* queue, const char* figure) {
        const nlohmann::json row = board_row(office, queue);
        return row.is_object() ? row[figure].get<int>() : -1;
    };
    const int answered_before = counted("786", "answered");
    const int abandoned_before = counted("787", "abandoned");
    const int missed_before = counted("787", "answered") + counted("786", "abandoned");
    std::size_t carla_mark = carla.log_size();
    const std::size_t dora_mark = dora.log_size();
    auto caller = caller_at_provider(office, "giving-up", "4917600786");
    caller->dial(call_to(line.contact, "4930555786"));
    ASSERT_TRUE(carla.log_shows("Incoming call", carla_mark, 30s));
    carla.answer();
    ASSERT_TRUE(carla.log_shows("state changed to CONFIRMED", carla_mark));
    ASSERT_TRUE(rx_shows("bridge show all", " 2 basic "));
    carla_mark = carla.log_size();
    carla.call("787");
    ASSERT_TRUE(dora.log_shows("Incoming call", dora_mark, 30s));
    const int line_call = made_call(carla, carla_mark);
    ASSERT_GE(line_call, 0) << carla.log();
    carla.join_held_call_to(line_call);
    ASSERT_TRUE(poll_until(
        [&] { return office.rx("core show channels concise").find("PJSIP/203-") == std::string::npos; }, 20s))
        << office.rx("core show channels concise");
    const auto joined = std::chrono::steady_clock::now();
    // The caller now waits in Carla's line's place (Asterisk counts the place's wait from the
    // line's join), and gives up after a few seconds.
    ASSERT_TRUE(waited_in_queue(office, "787", "PJSIP/fernruf-", 4));
    caller->hang_up();
    const auto gave_up = std::chrono::steady_clock::now();
    ASSERT_TRUE(calls_ended(office));

    const std::vector<nlohmann::json> rows = rows_since(office, seen);
    ASSERT_EQ(rows.size(), 2u) << nlohmann::json(rows).dump(1);
    const nlohmann::json& call = rows[0]["from_number"] == "203" ? rows[1] : rows[0];
    const nlohmann::json& carlas_line = rows[0]["from_number"] == "203" ? rows[0] : rows[1];
    EXPECT_EQ(stays_of(call), (std::vector<std::string>{"786 answered -", "787 - abandoned"})) << call.dump(1);
    EXPECT_EQ(call["queue"], "787") << call.dump(1);
    EXPECT_EQ(call["abandoned"], true) << call.dump(1);
    EXPECT_EQ(call["answered_by"], "203") << call.dump(1);
    // The wait in the second queue is the caller's own, since the join: no talk with Carla in it.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(gave_up - joined).count();
    const std::int64_t in_second = call["queue_stays"][1]["waited_ms"].get<std::int64_t>();
    EXPECT_GE(in_second, 2000) << call.dump(1);
    EXPECT_LE(in_second, waited + 1000) << call.dump(1);
    EXPECT_LT(call["queue_stays"][0]["waited_ms"].get<std::int64_t>(), 3000) << call.dump(1);
    EXPECT_EQ(carlas_line["taken_over_by"], call["id"]) << carlas_line.dump(1);
    EXPECT_TRUE(carlas_line["queue"].is_null() && carlas_line["queue_stays"].is_null()) << carlas_line.dump(1);
    EXPECT_TRUE(carlas_line["human_answered_at"].is_null()) << carlas_line.dump(1);

    // Answered once in the first queue, given up once in the second, and nothing else.
    EXPECT_EQ(counted("786", "answered"), answered_before + 1) << office.api("/api/v1/board").dump();
    EXPECT_EQ(counted("787", "abandoned"), abandoned_before + 1) << office.api("/api/v1/board").dump();
    EXPECT_EQ(counted("787", "answered") + counted("786", "abandoned"), missed_before)
        << office.api("/api/v1/board").dump();

    EXPECT_TRUE(made("inbound.remove", {{"key", "4930555786"}, {"confirm", "yes"}}));
    for (const char* queue : {"786", "787"}) EXPECT_TRUE(made("queue.remove", {{"key", queue}, {"confirm", "yes"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
