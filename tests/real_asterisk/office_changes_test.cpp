// Calls keep going while the office changes: a trunk switched off, a menu changed under a caller,
// a group nobody answers, a queue whose longest wait runs out.

#include <filesystem>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

// Whether a provider was sent a call to `number`.
bool reached(const Provider& provider, const std::string& number) {
    for (const auto& request : provider.taken()) {
        if (request.method == "INVITE" && request.uri.rfind("sip:" + number + "@", 0) == 0) return true;
    }
    return false;
}

// A route goes out over the trunks of its chain that are on, in their order; only when none is
// on do its callers hear that nothing goes out, and the number is never rung as an extension.
TEST_F(RealAsterisk, ARouteGoesOutOverTheTrunksOfItsChainThatAreOn) {
    Provider north("nord-4712", "Nord;see^1");
    Provider south("sued-4713", "Sued;see^2");
    office.watch("bodden");
    office.watch("haff");
    office.extension("202");
    Phone& bernd = office.phone("202");
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "bodden"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", north.port())},
                                   {"trunk_user", "nord-4712"},
                                   {"trunk_secret", "Nord;see^1"}}));
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "haff"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", south.port())},
                                   {"trunk_user", "sued-4713"},
                                   {"trunk_secret", "Sued;see^2"}}));
    ASSERT_TRUE(north.wait_for("REGISTER", "sip:nord-4712@"));
    ASSERT_TRUE(south.wait_for("REGISTER", "sip:sued-4713@"));
    EXPECT_TRUE(made("outbound.add",
                     {{"route_pattern", "_07X."}, {"route_trunk", "bodden"}, {"route_fallback_1", "haff"}}));
    EXPECT_TRUE(rx_shows("dialplan show 0755501@quolix-internal", "quolix-outbound"));

    // Both on: the first trunk takes the call.
    std::size_t mark = office.log_mark();
    std::size_t bernd_mark = bernd.log_size();
    bernd.call("0755501");
    EXPECT_TRUE(north.wait_for("INVITE", "sip:0755501@"));
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    EXPECT_FALSE(reached(south, "0755501"));

    // Both on, the first one turning calls away: the fallback takes the call.
    north.answer_invites_with("503 Service Unavailable");
    bernd_mark = bernd.log_size();
    bernd.call("0755500");
    EXPECT_TRUE(north.wait_for("INVITE", "sip:0755500@"));
    EXPECT_TRUE(south.wait_for("INVITE", "sip:0755500@")) << "the fallback never got the call";
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    north.answer_invites_with("486 Busy Here");

    // The first trunk off: the route goes out over the fallback, and the answer says so.
    Pressed off = office.press("trunk.toggle", {{"name", "bodden"}});
    EXPECT_TRUE(off.applied && !off.refused) << off.said;
    EXPECT_EQ(off.said, "bodden is switched off. _07X. goes out over haff now.");
    bernd_mark = bernd.log_size();
    bernd.call("0755502");
    EXPECT_TRUE(south.wait_for("INVITE", "sip:0755502@")) << "the fallback never got the call";
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    EXPECT_FALSE(reached(north, "0755502"));

    // None of its trunks on: the caller hears that nothing goes out, and the number is not rung
    // as an extension.
    Pressed none = office.press("trunk.toggle", {{"name", "haff"}});
    EXPECT_TRUE(none.applied && !none.refused) << none.said;
    EXPECT_EQ(none.said, "haff is switched off. Nothing goes out for _07X.: none of its trunks is on.");
    bernd_mark = bernd.log_size();
    const std::size_t steps = office.steps_mark();
    bernd.call("0755503");
    EXPECT_TRUE(office.steps_show(played("all-circuits-busy-now"), steps));
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark, 20s));
    EXPECT_FALSE(reached(north, "0755503") || reached(south, "0755503"));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});

    // The fallback back on carries the route again.
    Pressed back = office.press("trunk.toggle", {{"name", "haff"}});
    EXPECT_EQ(back.said, "haff carries calls again.");
    EXPECT_TRUE(rx_shows("pjsip show registrations", "haff"));
    bernd_mark = bernd.log_size();
    bernd.call("0755504");
    EXPECT_TRUE(south.wait_for("INVITE", "sip:0755504@"));
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    // Both off before the stand-ins go, so that nothing keeps registering at a provider that is
    // gone while later cases run.
    EXPECT_TRUE(made("trunk.toggle", {{"name", "haff"}}));
}

// A trunk switched off un-registers at its provider before it goes, so the provider stops sending
// calls to it, and Asterisk finds everything it needs for that.
TEST_F(RealAsterisk, ATrunkSwitchedOffUnregistersAtItsProvider) {
    const std::string user = "ems-4714";
    Provider provider(user, "Ems;land^3");
    office.watch("emsland");
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "emsland"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
                                   {"trunk_user", user},
                                   {"trunk_secret", "Ems;land^3"}}));
    ASSERT_TRUE(provider.wait_for("REGISTER", "sip:" + user + "@"));
    EXPECT_TRUE(rx_shows("pjsip show registrations", "emsland"));
    const std::size_t mark = office.log_mark();
    EXPECT_TRUE(made("trunk.toggle", {{"name", "emsland"}}));
    auto gone = provider.wait_for("REGISTER", "Expires: 0");
    ASSERT_TRUE(gone) << "the provider was never told the trunk is gone";
    EXPECT_EQ(gone->authorised_user, user);
    EXPECT_TRUE(poll_until([&] { return office.rx("pjsip show registrations").find("emsland") == std::string::npos; },
                           15s));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// A ring group nobody answers within the opening hours never tells the caller that the office is
// closed: the first member's mailbox takes the call where voicemail is on, else the caller hears
// that nobody is free, and goodbye.
TEST_F(RealAsterisk, AnUnansweredGroupInOpeningHoursIsNotClosed) {
    const std::string user = "havel-4715";
    Provider provider(user, "Ha;vel^5");
    office.watch("havel");
    office.watch("611");
    office.extension("203");
    Phone& carla = office.phone("203");
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", "havel"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
                                   {"trunk_user", user},
                                   {"trunk_secret", "Ha;vel^5"}}));
    auto registered = provider.wait_for("REGISTER", "sip:" + user + "@");
    ASSERT_TRUE(registered);
    EXPECT_TRUE(made("group.add", {{"group_number", "611"}, {"group_label", "Empfang"}, {"group_seconds", "3"}}));
    EXPECT_TRUE(made("group.member", {{"member_group", "611"}, {"member_extension", "203"}, {"member_on", "yes"}}));
    // Open at every hour, closed announcement of its own.
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", "Rund um die Uhr"}, {"hours_from", "00:00"},
                                      {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "tt-weasels"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", "4930555611"}, {"inbound_target", "611"},
                                     {"inbound_schedule", "Rund um die Uhr"}}));
    EXPECT_TRUE(rx_shows("dialplan show 4930555611@quolix-inbound", "Set(QUOLIX_TARGET=611)"));
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));

    Phone caller(office.bundle(), office.run(), "caller611", "+4917600000611", "none", office.sip_port(),
                 {"--registrar", fmt::format("sip:127.0.0.1:{}", provider.port())});
    const std::size_t mark = office.log_mark();
    std::size_t carla_mark = carla.log_size();
    std::size_t caller_mark = caller.log_size();
    const std::size_t steps = office.steps_mark();
    caller.dial(call_to(registered->header("contact"), "4930555611"));
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    EXPECT_TRUE(office.steps_show("vm-nobodyavail", steps, 45s));
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark, 30s));
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("@quolix-closed:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(played("tt-weasels")), std::string::npos) << seen;

    // With voicemail on, the first member's mailbox takes the call.
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "all"}}));
    carla_mark = carla.log_size();
    caller_mark = caller.log_size();
    caller.dial(call_to(registered->header("contact"), "4930555611"));
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    EXPECT_TRUE(rx_shows("core show channels concise", "!VoiceMail!203@quolix"));
    caller.hang_up();
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark));
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// An extension whose calls are all recorded still rings with the caller unanswered: the caller is
// answered, hears the tone and is recorded only once the callee picks up.
TEST_F(RealAsterisk, ARecordingStartsWhenTheCalleeAnswers) {
    office.extension("201");
    office.extension("206");
    Phone& anna = office.phone("201");
    Phone& frida = office.phone("206");
    EXPECT_TRUE(made("endpoint.update", {{"key", "206"}, {"display_name", "Frida Hahn"}, {"recording", "all"}}));
    const auto seen = office.call_ids();
    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    const std::size_t frida_mark = frida.log_size();
    anna.call("206");
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark));
    EXPECT_TRUE(anna.log_shows("state changed to EARLY", anna_mark));
    EXPECT_FALSE(anna.log_shows("state changed to CONFIRMED", anna_mark, 0ms)) << "the caller was answered before anybody";
    frida.answer();
    EXPECT_TRUE(anna.log_shows("state changed to CONFIRMED", anna_mark));
    EXPECT_TRUE(rx_shows("bridge show all", " 2 basic "));
    anna.hang_up();
    EXPECT_TRUE(frida.log_shows("is DISCONNECTED", frida_mark));
    auto calls = office.ended_calls(seen, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["answered_by"], "206");
    const std::string id = calls[0]["id"];
    EXPECT_TRUE(std::filesystem::exists(office.run() / "var" / "spool" / "asterisk" / "monitor" /
                                        fmt::format("quolix-{}.wav", id)))
        << id;
    EXPECT_TRUE(stored(fmt::format("SELECT file FROM recordings WHERE call_id = '{}'", id),
                       fmt::format("quolix-{}.wav", id)));
    EXPECT_TRUE(made("endpoint.update", {{"key", "206"}, {"display_name", "Frida Hahn"}, {"recording", ""}}));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// A caller whose longest wait in a queue ran out is stored as nobody having picked up, not as
// having given up; a caller who hangs up while waiting has given up. The queue's figures count so.
TEST_F(RealAsterisk, AQueuesLongestWaitRunningOutIsNotGivingUp) {
    office.extension("202");
    office.extension("203");
    Phone& bernd = office.phone("202");
    Phone& carla = office.phone("203");
    office.watch("711");
    for (const auto& [action, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"queue.add", {{"queue_number", "711"}, {"queue_label", "Zeitlimit"}}},
             {"queue.member", {{"agent_queue", "711"}, {"agent_extension", "203"}, {"agent_on", "yes"}}},
             {"queue.update",
              {{"key", "711"}, {"queue_label", "Zeitlimit"}, {"queue_strategy", "ringall"}, {"queue_wait", "4"},
               {"recording", ""}, {"queue_announce", ""}, {"queue_callback", ""}}},
         }) {
        EXPECT_TRUE(made(action, arguments)) << action;
    }
    EXPECT_TRUE(rx_shows("queue show 711", "203"));
    const std::size_t mark = office.log_mark();

    // Nobody answers and the caller stays until the queue sends them on.
    auto seen = office.call_ids();
    std::size_t bernd_mark = bernd.log_size();
    std::size_t carla_mark = carla.log_size();
    bernd.call("711");
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark, 30s));
    auto timed_out = office.ended_calls(seen, 1);
    ASSERT_EQ(timed_out.size(), 1u);
    EXPECT_EQ(timed_out[0]["queue"], "711");
    EXPECT_EQ(timed_out[0]["abandoned"], "f") << "the queue's longest wait ran out; the caller did not give up";
    EXPECT_NE(timed_out[0]["waited_ms"], "");

    // The caller hangs up while waiting.
    seen = office.call_ids();
    bernd_mark = bernd.log_size();
    carla_mark = carla.log_size();
    bernd.call("711");
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    bernd.hang_up();
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    auto gave_up = office.ended_calls(seen, 1);
    ASSERT_EQ(gave_up.size(), 1u);
    EXPECT_EQ(gave_up[0]["abandoned"], "t");

    auto counted_in_queue = [&](const std::string& counted) {
        return office.query("SELECT " + counted + " FROM calls WHERE queue = '711'");
    };
    EXPECT_EQ(counted_in_queue("count(*) FILTER (WHERE abandoned)"), std::string("1"));
    EXPECT_EQ(counted_in_queue("count(*) FILTER (WHERE human_answered_at IS NULL AND NOT abandoned)"), std::string("1"));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

// A caller listening in a menu when it is switched off, when its keys are cleared or when it is
// removed is never dropped: a key, an invalid key and no key at all each lead somewhere (the
// closed path at least).
TEST_F(RealAsterisk, ACallerInAMenuThatChangesIsNotDropped) {
    office.extension("202");
    office.extension("203");
    Phone& bernd = office.phone("202");
    for (const char* menu : {"811", "812", "813", "814", "815"}) {
        office.watch(menu);
        EXPECT_TRUE(made("menu.add", {{"menu_number", menu}, {"menu_label", "Auswahl"},
                                      {"menu_announcement", "demo-instruct"}, {"menu_timeout", ""},
                                      {"menu_invalid", ""}}));
        EXPECT_TRUE(made("menu.choice", {{"choice_menu", menu}, {"choice_digit", "1"}, {"choice_target", "203"}}));
    }
    const std::size_t mark = office.log_mark();
    struct Case {
        const char* name;
        const char* menu;
        const char* action;
        nlohmann::json arguments;
        const char* pressed;
    } cases[] = {
        {"the menu switched off, its key pressed", "811", "menu.toggle", {{"number", "811"}}, "1"},
        {"its only key cleared, that key pressed", "812", "menu.choice",
         {{"choice_menu", "812"}, {"choice_digit", "1"}, {"choice_target", ""}}, "1"},
        {"the menu switched off, a key it never had pressed", "813", "menu.toggle", {{"number", "813"}}, "5"},
        {"the menu removed, its key pressed", "814", "menu.remove", {{"key", "814"}, {"confirm", "yes"}}, "1"},
        {"the menu removed, a key it never had pressed", "815", "menu.remove", {{"key", "815"}, {"confirm", "yes"}},
         "5"},
    };
    for (const auto& c : cases) {
        const std::size_t bernd_mark = bernd.log_size();
        bernd.call(c.menu);
        EXPECT_TRUE(bernd.log_shows("state changed to CONFIRMED", bernd_mark)) << c.name;
        EXPECT_TRUE(rx_shows("core show channels concise", fmt::format("!quolix-menu-{}!", c.menu))) << c.name;
        Pressed pressed = office.press(c.action, c.arguments);
        EXPECT_TRUE(pressed.applied && !pressed.refused) << c.name << ": " << pressed.said;
        const std::size_t steps = office.steps_mark();
        bernd.press(c.pressed);
        EXPECT_TRUE(office.steps_show("@quolix-closed:", steps)) << c.name;
        bernd.hang_up();
        EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark)) << c.name;
    }
    // A caller who presses nothing goes the closed path too, once the menu's time runs out.
    for (const char* menu : {"811", "812", "813", "814", "815"}) {
        EXPECT_TRUE(rx_shows(fmt::format("dialplan show t@quolix-menu-{}", menu), "Goto(quolix-closed,s,1)")) << menu;
    }
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// An extension without a registered phone is not rung, alone or in a group: its caller reaches
// its mailbox, the group's members that are there ring, and Asterisk logs no error about it.
TEST_F(RealAsterisk, OnlyPhonesThatAreThereAreRung) {
    office.extension("202");
    office.extension("203");
    office.extension("207");
    Phone& bernd = office.phone("202");
    Phone& carla = office.phone("203");
    ASSERT_TRUE(poll_until([&] { return office.rx("pjsip show contacts").find("207/sip:") == std::string::npos; }, 15s))
        << "207 still has a phone";
    office.watch("621");
    EXPECT_TRUE(made("group.add", {{"group_number", "621"}, {"group_label", "Lager"}, {"group_seconds", "3"}}));
    for (const char* member : {"207", "203"}) {
        EXPECT_TRUE(made("group.member", {{"member_group", "621"}, {"member_extension", member}, {"member_on", "yes"}}));
    }
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "all"}}));
    const std::size_t mark = office.log_mark();

    std::size_t bernd_mark = bernd.log_size();
    bernd.call("207");
    EXPECT_TRUE(rx_shows("core show channels concise", "!VoiceMail!207@quolix"));
    bernd.hang_up();
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));

    bernd_mark = bernd.log_size();
    const std::size_t carla_mark = carla.log_size();
    bernd.call("621");
    EXPECT_TRUE(carla.log_shows("Incoming call", carla_mark));
    EXPECT_TRUE(rx_shows("core show channels concise", "!VoiceMail!"));
    bernd.hang_up();
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
