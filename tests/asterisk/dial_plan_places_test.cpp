// The configured pieces of the dial plan, where their rules have cases the golden plan does not.

#include "asterisk/dial_plan_places.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asterisk/outbound_text.hpp"

namespace quolix::asterisk {
namespace {

// Checks the text that the dial plan's writers return for small hand-made settings: catch-all
// inbound numbers, opening-hours schedules, recording wishes, trunk chains and outbound routes.
// The inbound tests wrap the list below in a DialSchedules, which the writers use to turn a
// schedule's name into the context a call goes to. The order of the list matters, since its first
// entry stands in where no schedule is named. The tests share nothing but this constant list.
const std::vector<DialSchedule> two_schedules = {
    {.name = "Standard", .hours = "08:00-17:59,mon-fri,*,*", .closed_announcement = "closed", .closed_target = ""},
    {.name = "Abend", .hours = "18:00-21:59,*,*,*", .closed_announcement = "evening", .closed_target = ""},
};

// Two numbers have no did, and the first listed wins: all three catch-all patterns get target 20
// and the Abend context, and 99 appears nowhere. Swapping the two entries would change the
// expected text.
TEST(InboundNets, TheFirstNumberWithoutADidServesEveryCatchAll) {
    const DialSchedules schedules(two_schedules);
    const std::vector<DialInbound> inbound = {
        {.did = "", .target = "20", .schedule = "Abend"},
        {.did = "", .target = "99", .schedule = "Standard"},
        {.did = "0301", .target = "30", .schedule = "Standard"},
    };
    // The installation's target 00 and the flag false, which marks it as not configured, have no
    // effect here, because a number without a did takes the rest.
    EXPECT_EQ(write_inbound_nets(inbound, "00", schedules, false),
              "exten => _X.,1,Set(QUOLIX_TARGET=20)\n same => n,Goto(quolix-schedule-abend,s,1)\n"
              "exten => _+X.,1,Set(QUOLIX_TARGET=20)\n same => n,Goto(quolix-schedule-abend,s,1)\n"
              "exten => s,1,Set(QUOLIX_TARGET=20)\n same => n,Goto(quolix-schedule-abend,s,1)\n");
    // Numbers without a did have no block of their own.
    EXPECT_EQ(write_inbound_numbers(inbound, schedules),
              "exten => 0301,1,Set(QUOLIX_TARGET=30)\n same => n,Goto(quolix-schedule-standard,s,1)\n");
}

TEST(InboundNets, ASwitchedOffCatchAllPlaysTheClosedAnnouncement) {
    const DialSchedules schedules(two_schedules);
    // No schedule is named, so the announcement comes from the first one, Standard: closed, not
    // evening.
    const std::string nets =
        write_inbound_nets({{.did = "", .target = "20", .is_active = false}}, "00", schedules, true);
    EXPECT_EQ(nets.substr(0, nets.find("exten => _+X.")),
              "exten => _X.,1,NoOp(quolix: inbound number _X. is switched off)\n"
              "          same => n,Set(QUOLIX_ANNOUNCEMENT=closed)\n"
              "          same => n,Goto(quolix-closed,s,1)\n");
    EXPECT_NE(nets.find("exten => s,1,NoOp(quolix: inbound number s is switched off)\n"), std::string::npos);
}

// Without a number for the rest, every other number goes to the installation's inbound target;
// when that names nothing configured (the default "00" on a fresh system), dialling it would
// only make Asterisk log that no such endpoint exists, so the caller hears the closed path.
TEST(InboundNets, ATargetThatIsNotConfiguredPlaysTheClosedPath) {
    const DialSchedules schedules(two_schedules);
    // 83 is the length of the two expected lines, 37 and 46 characters with their line ends.
    EXPECT_EQ(write_inbound_nets({{.did = "0301", .target = "30"}}, "20", schedules, true).substr(0, 83),
              "exten => _X.,1,Set(QUOLIX_TARGET=20)\n same => n,Goto(quolix-schedule-standard,s,1)\n");
    // The did 0301 serves only itself; with the flag false the rest gets the closed block, whose
    // log line names 00.
    const std::string nets = write_inbound_nets({{.did = "0301", .target = "30"}}, "00", schedules, false);
    EXPECT_EQ(nets.substr(0, nets.find("exten => _+X.")),
              "exten => _X.,1,NoOp(quolix: inbound number _X. goes to 00, which is not configured)\n"
              "          same => n,Set(QUOLIX_ANNOUNCEMENT=closed)\n"
              "          same => n,Goto(quolix-closed,s,1)\n");
    EXPECT_NE(nets.find("exten => s,1,NoOp(quolix: inbound number s goes to 00, which is not configured)\n"),
              std::string::npos);
}

TEST(DialSchedules, WithoutStoredSchedulesTheBuiltInOneServes) {
    const DialSchedules schedules({});
    ASSERT_EQ(schedules.all().size(), 1u);
    EXPECT_EQ(schedules.first().name, "Standard");
    EXPECT_EQ(schedules.first().hours, "09:00-17:00,mon-fri,*,*");
    EXPECT_EQ(schedules.closed_announcement(), "vm-goodbye");
    // A name that matches no stored schedule falls back to the first one.
    EXPECT_EQ(schedule_context_name(schedules.named("Anything")), "quolix-schedule-standard");
}

// The name is put in lower case, ü and ä are spelled ue and ae, other separators become a hyphen,
// and none is kept at either end: /Night/ gives night, not -night-.
TEST(DialSchedules, TheContextIsNamedAfterTheWholeName) {
    struct Case {
        const char* name;
        const char* context;
    } cases[] = {
        {"Standard", "quolix-schedule-standard"},
        {"Late Shift", "quolix-schedule-late-shift"},
        {"Day/Night", "quolix-schedule-day-night"},
        {"Früh/Spät", "quolix-schedule-frueh-spaet"},
        {"/Night/", "quolix-schedule-night"},
        {"Closed.wav", "quolix-schedule-closed-wav"},
        {"Mo-Fr 8.00/17.00", "quolix-schedule-mo-fr-8-00-17-00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule_context_name(DialSchedule{.name = c.name}), c.context) << c.name;
    }
}

// Each line that matches sets WANT anew, so the last match decides. When 12 calls 11, WANT becomes
// all and then none; in the stored order it would end as all. Within the two halves the stored
// order stays: 12, 13, then 11, 14.
TEST(RecordingWishes, NoneComesLastSoThatItWins) {
    const std::vector<RecordedNumber> recorded = {{"11", "none"}, {"12", "all"}, {"13", "in"}, {"14", "none"}};
    EXPECT_EQ(write_recording_wishes(recorded),
              " same => n,ExecIf($[\"${RUNG}\" = \"12\" | \"${CALLER}\" = \"12\"]?Set(WANT=all))\n"
              " same => n,ExecIf($[\"${RUNG}\" = \"13\" | \"${CALLER}\" = \"13\"]?Set(WANT=in))\n"
              " same => n,ExecIf($[\"${RUNG}\" = \"11\" | \"${CALLER}\" = \"11\"]?Set(WANT=none))\n"
              " same => n,ExecIf($[\"${RUNG}\" = \"14\" | \"${CALLER}\" = \"14\"]?Set(WANT=none))\n");
    EXPECT_EQ(write_recording_wishes({}), "");
}

TEST(TrunkChain, OneTrunkHasNoJumpAndANegativeStripCountsAsNothing) {
    // The caller list names only another trunk, so no step sets CALLERID(num) for this one.
    EXPECT_EQ(render_trunk_chain("sipgate", {}, "${EXTEN}", {{"other", "0301"}}),
              " same => n,ExecIf($[\"${QUOLIX_RECORDED}\" = \"1\"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))\n"
              " same => n,Dial(PJSIP/${EXTEN}@sipgate,60,${QUOLIX_FAR_TONE})\n"
              " same => n,NoOp(quolix: ${EXTEN} went out via sipgate, ${DIALSTATUS})\n"
              " same => n,Hangup()\n");
    // A strip of -3 written through as ${EXTEN:-3} would dial the last three digits; the block has
    // the plain ${EXTEN}.
    const std::string block = write_outbound_route({.pattern = "_X.", .trunk_name = "t", .strip = -3}, {});
    EXPECT_NE(block.find("exten => _X.,1,NoOp(quolix: outbound ${EXTEN} via t)\n"), std::string::npos) << block;
    EXPECT_NE(block.find("Dial(PJSIP/${EXTEN}@t,60,"), std::string::npos) << block;
    EXPECT_NE(block.find(" same => n,GoSub(quolix-caller,s,1)\n"), std::string::npos) << block;
}

// A route whose removed digits leave nothing ("9" dialled on _9 with one removed) would call the
// provider with no number: each route, whatever it was stored with, sends an empty number to
// [quolix-unknown] before anything else, in a step every route has, so a route's block keeps its
// shape when its digits change.
TEST(OutboundRoute, NeverDialsAnEmptyNumber) {
    struct Case {
        DialRoute route;
        std::string guard;
    };
    // The guard measures the number as it would be dialled, digits removed and prefix added: 9
    // under _9 with one removed has length 0.
    const std::vector<Case> cases = {
        {{.pattern = "_9", .trunk_name = "t", .strip = 1}, "$[${LEN(${EXTEN:1})} = 0]"},
        {{.pattern = "_0X.", .trunk_name = "t"}, "$[${LEN(${EXTEN})} = 0]"},
        {{.pattern = "_00X.", .trunk_name = "t", .strip = 2, .prepend = "+"}, "$[${LEN(+${EXTEN:2})} = 0]"},
    };
    // Line count of the previous case; empty on the first, which has nothing to compare with.
    std::optional<std::size_t> lines;
    for (const Case& c : cases) {
        const std::string block = write_outbound_route(c.route, {});
        const std::string guard = " same => n,GotoIf(" + c.guard + "?quolix-unknown,s,1)\n";
        const std::size_t at = block.find(guard);
        EXPECT_NE(at, std::string::npos) << block;
        // A missing guard fails here too, as npos is less than no position.
        EXPECT_LT(at, block.find("Dial(")) << block;
        EXPECT_LT(at, block.find("GoSub(")) << block;
        const auto count = static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
        if (lines) EXPECT_EQ(count, *lines) << block;
        lines = count;
    }
}

}  // namespace
}  // namespace quolix::asterisk
