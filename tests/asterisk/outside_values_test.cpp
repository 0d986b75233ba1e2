// What reaches an application's argument list in the rendered dial plan: nothing a phone or a
// caller sends, and nothing stored that would not name what it should.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "asterisk/closing_minute.hpp"
#include "asterisk/extensions_conf.hpp"
#include "asterisk/time_specs.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

DialPlan outside_values_plan() {
    DialPlan plan;
    plan.dialplan_url = "http://127.0.0.1:8080";
    plan.dialplan_secret = "s3cret";
    plan.endpoints = {{"11", "Anna Berg"}, {"12", "Bernd Kraus"}};
    return plan;
}

// The lines of one context, its header included, up to the next context.
std::string context_of(const std::string& text, std::string_view name) {
    const std::string header = fmt::format("[{}]\n", name);
    const auto begin = text.find(header);
    if (begin == std::string::npos) return "";
    const auto end = text.find("\n[", begin + header.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(OutsideValues, MessageSendTakesNoTextOfTheSender) {
    const std::string messages = context_of(render_extensions_conf(outside_values_plan()), "quolix-message");
    ASSERT_NE(messages.find("MessageSend("), std::string::npos);
    for (const auto& line : split(messages, '\n')) {
        if (line.find("MessageSend(") != std::string::npos) {
            EXPECT_EQ(line.find("MESSAGE("), std::string::npos) << line;
        }
    }
}

TEST(OutsideValues, AMessageIsTakenOnlyForAnExtensionsNumber) {
    const std::string messages = context_of(render_extensions_conf(outside_values_plan()), "quolix-messages");
    EXPECT_NE(messages.find("exten => 11,1,"), std::string::npos) << messages;
    EXPECT_NE(messages.find("exten => 12,1,"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("exten => _"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("exten => i,"), std::string::npos) << messages;
}

// A plan whose every stored sound is `sound`, under a first schedule that closes with
// quolix/closed.
DialPlan plan_playing(const std::string& sound) {
    DialPlan plan = outside_values_plan();
    RoutingTables& t = plan.tables;
    t.schedules = {{.name = "Standard", .hours = "08:00-17:59,mon-fri,*,*", .closed_announcement = "quolix/closed"},
                   {.name = "Nacht", .hours = "18:00-21:59,mon-fri,*,*", .closed_announcement = sound}};
    t.inbound = {{.did = "0301", .target = "40", .announcement = sound, .schedule = "Nacht"}};
    t.menus = {{.number = "40", .announcement = sound, .choices = {{"1", "11"}}, .seconds = 5}};
    plan.holidays = {{.name = "Neujahr", .spec = "*,*,1,jan", .announcement = sound}};
    plan.callback_announcement = sound;
    return plan;
}

TEST(OutsideValues, AStoredSoundThatIsNoNameInTheSoundsFolderIsNotPlayed) {
    for (const std::string sound : {"/etc/passwd", "/var/spool/asterisk/voicemail/quolix/11/INBOX/msg0000", "a//b",
                                    "-x", "quolix/-x", "vm-goodbye/", "../../etc/passwd", "vm goodbye", ""}) {
        const std::string text = render_extensions_conf(plan_playing(sound));
        for (const std::string& use : {"(" + sound + ")", "=" + sound + ")", "=" + sound + "\n"}) {
            if (!sound.empty()) EXPECT_EQ(text.find(use), std::string::npos) << sound << " is played as " << use;
        }
        // What plays instead: the default closed announcement for a schedule and a menu, the
        // schedule's own for an inbound number and a day off, vm-goodbye after a call-back request.
        const std::string nacht = context_of(text, "quolix-schedule-nacht");
        EXPECT_NE(nacht.find(" same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)\n"), std::string::npos) << nacht;
        EXPECT_NE(nacht.find("ExecIfTime(*,*,1,jan?Set(QUOLIX_ANNOUNCEMENT=quolix/closed))"), std::string::npos)
            << nacht;
        EXPECT_EQ(text.find("QUOLIX_OWN_ANNOUNCEMENT="), std::string::npos) << sound;
        EXPECT_NE(context_of(text, "quolix-menu-40").find("Background(quolix/closed)"), std::string::npos) << sound;
        EXPECT_NE(context_of(text, "quolix-callback").find("Playback(vm-goodbye)"), std::string::npos) << sound;
    }
}

TEST(OutsideValues, AStoredSoundInsideTheSoundsFolderIsPlayedAsItIs) {
    for (const std::string sound : {"quolix/night-line", "vm-goodbye", "digits/1", "custom/Ansage_2"}) {
        const std::string text = render_extensions_conf(plan_playing(sound));
        EXPECT_NE(context_of(text, "quolix-menu-40").find("Background(" + sound + ")"), std::string::npos) << sound;
        EXPECT_NE(text.find("Set(QUOLIX_OWN_ANNOUNCEMENT=" + sound + ")"), std::string::npos) << sound;
        EXPECT_NE(text.find("?Set(QUOLIX_ANNOUNCEMENT=" + sound + "))"), std::string::npos) << sound;
        EXPECT_NE(context_of(text, "quolix-callback").find("Playback(" + sound + ")"), std::string::npos) << sound;
    }
}

// Stored numbers that an application would split or read as its own: each must leave no trace in
// the dial plan, and a jump to one goes to the extension for a number that is not there.
TEST(OutsideValues, AStoredNumberReachesAnApplicationOnlyAsANumber) {
    for (const std::string bad : {"1):System(touch /tmp/owned", "20,s", "20&PJSIP/19999@sipgate", "20):x", "2 0"}) {
        DialPlan plan = outside_values_plan();
        RoutingTables& t = plan.tables;
        plan.inbound_target = bad;
        t.schedules = {{.name = "Standard", .hours = "08:00-17:59,mon-fri,*,*", .closed_announcement = "vm-goodbye",
                        .closed_target = bad}};
        t.inbound = {{.did = "0301", .target = bad, .schedule = "Standard"}};
        t.menus = {{.number = "40", .announcement = "vm-goodbye", .choices = {{"1", bad}}, .timeout_target = bad,
                    .invalid_target = bad, .seconds = 5}};
        t.routes = {{.pattern = "_0X.", .trunk_name = "sipgate", .caller_id = bad},
                    {.pattern = "_00X.", .trunk_name = "sipgate", .prepend = bad}};
        plan.trunk_callers = {{"sipgate", bad}};
        plan.outbound_callers = {{"11", bad}};
        const std::string text = render_extensions_conf(plan);
        // A NoOp may name it: its text is never read as arguments.
        for (const auto& line : split(text, '\n')) {
            if (line.find("NoOp(") == std::string::npos) EXPECT_EQ(line.find(bad), std::string::npos) << line;
        }
        EXPECT_NE(text.find("exten => 0301,1,Set(QUOLIX_TARGET=i)"), std::string::npos) << bad;
        EXPECT_NE(text.find(" same => n,Goto(quolix-dial,i,1)"), std::string::npos) << bad;
        EXPECT_EQ(text.find("Dial(PJSIP/" + bad), std::string::npos) << bad;
        EXPECT_NE(text.find("exten => _00X.,1,NoOp(quolix: outbound ${EXTEN} via sipgate has a prefix that is no "
                            "number)\n same => n,Goto(quolix-unknown,s,1)\n"),
                  std::string::npos)
            << bad;
        const std::string menu = context_of(text, "quolix-menu-40");
        EXPECT_NE(menu.find("exten => 1,1,Goto(quolix-dial,i,1)"), std::string::npos)
            << menu;
        EXPECT_NE(menu.find("exten => t,1,Goto(quolix-dial,i,1)"), std::string::npos) << menu;
    }
}

// ExecIfTime and GotoIfTime read the text after the first "?" as what to run or where to jump.
TEST(OutsideValues, AStoredTimeThatIsNoTimeSpecAddsNoStep) {
    for (const std::string bad : {"*,*,1,jan?System(touch /tmp/owned)", "08:00-17:59,mon-fri,*,*?quolix-x,s,1",
                                  "(x)", "mon fri", ""}) {
        DialPlan plan = outside_values_plan();
        plan.tables.schedules = {{.name = "Standard", .hours = bad, .closed_announcement = "vm-goodbye"}};
        plan.holidays = {{.name = "Neujahr", .spec = bad, .announcement = ""},
                         {.name = "Weihnachten", .spec = "*,*,24-26,dec", .announcement = ""}};
        const std::string text = render_extensions_conf(plan);
        if (!bad.empty()) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
        EXPECT_NE(text.find(" same => n,GotoIfTime(" + hours_for_asterisk(fallback_hours) + "?open)"), std::string::npos)
            << bad;
        EXPECT_NE(text.find(" same => n,ExecIfTime(*,*,24-26,dec?Set(QUOLIX_CLOSED=1))"), std::string::npos) << bad;
        EXPECT_EQ(text.find("ExecIfTime(?"), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace quolix::asterisk
