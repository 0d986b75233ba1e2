// Text from outside, as an attacker sends it: a phone's dialled string, a trunk caller's number,
// a phone-book name the lookup answers. None of it runs as a command, reaches Dial as anything
// but a number, or walks the paths of the dial plan's calls to quolix; a sound is a name in the
// sounds folder; and a number nothing answers is turned away without an error line.

#include <cctype>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

namespace fs = std::filesystem;

// The text as the user part of a SIP URI: what may not stand there as it is, as %XX.
std::string escaped(const std::string& text) {
    constexpr std::string_view as_is = "-_.!~*'()&=+$,;?/";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || as_is.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// An expression that, were it read by Asterisk's expression parser inside a quoted string,
// would leave the string and have the shell create `file` (SHELL hands its argument to the shell
// with the quotes, so the command runs as a substitution inside them). Short: a phone takes a dialled URI
// of at most 127 characters.
std::string shell_payload(const fs::path& file, const char* lead = "1", const char* tail = "1") {
    return fmt::format("{}\"|SHELL(\"$(touch {})\")|\"{}", lead, file.string(), tail);
}

// What the cases share, made once per run: a trunk "nordsee" to a provider stand-in, a schedule
// that is always open, and a queue 705 whose recording wish puts a comparison of the number rung
// and of the caller into the dial plan.
struct Ground {
    std::unique_ptr<Provider> provider;
    std::string contact;  // the trunk's registered contact
};

Ground& ground(Office& office) {
    static Ground made;
    if (made.provider) return made;
    office.watch("nordsee");
    office.watch("705");
    office.watch("706");
    auto provider = std::make_unique<Provider>("buero-4712", "Nord-See-31");
    auto press = [&](const std::string& action, const nlohmann::json& arguments) {
        Pressed pressed = office.press(action, arguments);
        EXPECT_TRUE(pressed.applied && !pressed.refused) << action << ": " << pressed.said;
    };
    press("trunk.add", {{"trunk_name", "nordsee"},
                        {"trunk_host", fmt::format("127.0.0.1:{}", provider->port())},
                        {"trunk_user", "buero-4712"},
                        {"trunk_secret", "Nord-See-31"}});
    press("schedule.add", {{"schedule_name", "Durchgehend"}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                           {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}});
    press("queue.add", {{"queue_number", "705"}, {"queue_label", "Ohne Aufnahme"}});
    press("queue.update", {{"key", "705"}, {"queue_label", "Ohne Aufnahme"}, {"queue_strategy", "ringall"},
                           {"queue_wait", "0"}, {"recording", "none"}, {"queue_announce", ""},
                           {"queue_callback", ""}});
    auto registered = provider->wait_for("REGISTER", "sip:buero-4712@");
    EXPECT_TRUE(registered) << "the trunk never registered";
    if (registered) made.contact = registered->header("contact");
    made.provider = std::move(provider);
    return made;
}

// A caller at the provider: a phone registered there, with `identity` as the user of its From.
std::unique_ptr<Phone> outside_caller(Office& office, const Provider& provider, const std::string& name,
                                      const std::string& identity) {
    return std::make_unique<Phone>(office.bundle(), office.run(), name, "4917600000100", "none", office.sip_port(),
                                   std::vector<std::string>{"--registrar",
                                                            fmt::format("sip:127.0.0.1:{}", provider.port()), "--id",
                                                            fmt::format("sip:{}@127.0.0.1", identity)});
}

// The inbound number `did`, ringing `target` at any hour.
::testing::AssertionResult route_in(Office& office, const std::string& did, const std::string& target) {
    Pressed pressed = office.press("inbound.add", {{"inbound_did", did}, {"inbound_target", target},
                                                   {"inbound_schedule", "Durchgehend"}});
    if (pressed.refused || !pressed.applied) return ::testing::AssertionFailure() << "inbound.add: " << pressed.said;
    return ::testing::AssertionSuccess();
}

TEST_F(RealAsterisk, AShellPayloadDialledByAPhoneRunsNothing) {
    ground(office);
    office.extension("201");
    Phone& anna = office.phone("201");
    const fs::path owned = office.run() / "p";
    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    anna.call(escaped(shell_payload(owned)));
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark, 30s));
    EXPECT_FALSE(fs::exists(owned)) << "the dialled string ran as a shell command";
    // The number in it is no number here: it is turned away, not dialled.
    EXPECT_TRUE(anna.log_shows("reason=404", anna_mark));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

TEST_F(RealAsterisk, AShellPayloadAsATrunkCallersNumberRunsNothing) {
    Ground& g = ground(office);
    office.extension("206");
    Phone& frida = office.phone("206");
    ASSERT_TRUE(route_in(office, "4930555106", "206"));
    const fs::path owned = office.run() / "t";
    auto caller = outside_caller(office, *g.provider, "payloadcaller", escaped(shell_payload(owned)));
    const std::size_t frida_mark = frida.log_size();
    const std::size_t caller_mark = caller->log_size();
    caller->dial(call_to(g.contact, "4930555106"));
    // The call goes on to the number's target, with nothing run on the way.
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark));
    caller->hang_up();
    EXPECT_TRUE(caller->log_shows("is DISCONNECTED", caller_mark));
    EXPECT_FALSE(fs::exists(owned)) << "the caller's number ran as a shell command";
}

TEST_F(RealAsterisk, AShellPayloadAsAPhoneBookNameRunsNothing) {
    Ground& g = ground(office);
    office.extension("206");
    Phone& frida = office.phone("206");
    ASSERT_TRUE(route_in(office, "4930555107", "206"));
    const fs::path owned = office.run() / "n";
    const std::string name = shell_payload(owned, "Kim", "x");
    Pressed added = office.press("contact.add", {{"number", "+4917600000107"}, {"name", name}});
    ASSERT_FALSE(added.refused) << added.said;
    auto caller = outside_caller(office, *g.provider, "namedcaller", "+4917600000107");
    const std::size_t said = office.service_out().size();
    const std::size_t frida_mark = frida.log_size();
    const std::size_t caller_mark = caller->log_size();
    caller->dial(call_to(g.contact, "4930555107"));
    EXPECT_TRUE(service_says("lookup    ", said));
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark));
    caller->hang_up();
    EXPECT_TRUE(caller->log_shows("is DISCONNECTED", caller_mark));
    EXPECT_FALSE(fs::exists(owned)) << "the phone-book name ran as a shell command";
}

// With no outbound route, "&" in a dialled string would have Dial call a second target over the
// trunk.
TEST_F(RealAsterisk, AnAmpersandInADialledStringReachesNoTrunk) {
    Ground& g = ground(office);
    office.extension("201");
    Phone& anna = office.phone("201");
    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    anna.call(escaped("21&PJSIP/19999@nordsee"));
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark, 30s));
    EXPECT_TRUE(anna.log_shows("reason=404", anna_mark));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
    for (const auto& request : g.provider->taken()) {
        EXPECT_EQ(request.uri.find("19999"), std::string::npos) << "the provider was called: " << request.text;
    }
}

// A dialled path must not walk from the wake-up route to another person's agent switch.
TEST_F(RealAsterisk, ADialledPathReachesNoOtherRoute) {
    ground(office);
    office.extension("201");
    office.extension("203");
    Phone& anna = office.phone("201");
    Pressed added = office.press("queue.add", {{"queue_number", "706"}, {"queue_label", "Pfad"}});
    ASSERT_FALSE(added.refused) << added.said;
    ASSERT_TRUE(made("queue.member", {{"agent_queue", "706"}, {"agent_extension", "203"}, {"agent_on", "yes"}}));
    const std::string paused = "SELECT paused::text FROM call_queue_members WHERE queue_number = '706'";
    ASSERT_TRUE(stored(paused, "false"));
    const std::size_t said = office.service_out().size();
    const std::size_t anna_mark = anna.log_size();
    anna.call("1/../../agent/203");
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark, 30s));
    EXPECT_EQ(office.service_out().find("agent     203", said), std::string::npos) << office.service_out().substr(said);
    EXPECT_EQ(office.query(paused), "false");
}

// An extension's outbound number stored before the checks, with a ")" and a ":" in it: ExecIf
// would take what follows for the application to run when the caller is somebody else.
TEST_F(RealAsterisk, AStoredOutboundNumberRunsNothingForAnotherCaller) {
    Ground& g = ground(office);
    office.extension("201");
    office.extension("202");
    Phone& anna = office.phone("201");
    const fs::path owned = office.run() / "c";
    office.query(fmt::format("UPDATE endpoints SET outbound_caller = '1):System(touch {}' WHERE extension = '202'",
                             owned.string()));
    ASSERT_TRUE(made("outbound.add", {{"route_pattern", "_09X."}, {"route_trunk", "nordsee"}}));
    const std::size_t anna_mark = anna.log_size();
    anna.call("0912345");
    EXPECT_TRUE(g.provider->wait_for("INVITE", "sip:0912345@")) << "the call never went out";
    anna.hang_up();
    EXPECT_TRUE(anna.log_shows("is DISCONNECTED", anna_mark));
    EXPECT_FALSE(fs::exists(owned)) << "the stored number ran as a shell command";
    office.query("UPDATE endpoints SET outbound_caller = '' WHERE extension = '202'");
}

// A day off stored before the checks with a "?" in its spec: ExecIfTime would take what follows
// for the application to run on every call in.
TEST_F(RealAsterisk, AStoredDayOffSpecRunsNothing) {
    Ground& g = ground(office);
    office.extension("206");
    Phone& frida = office.phone("206");
    ASSERT_TRUE(route_in(office, "4930555108", "206"));
    const fs::path owned = office.run() / "h";
    office.query(fmt::format("INSERT INTO holidays (name, spec) VALUES ('Altbestand', '*,*,*,*?System(touch {};#')",
                             owned.string()));
    // Any routing change writes the dial plan again.
    ASSERT_TRUE(route_in(office, "4930555109", "206"));
    auto caller = outside_caller(office, *g.provider, "daycaller", "+4917600000108");
    const std::size_t frida_mark = frida.log_size();
    const std::size_t caller_mark = caller->log_size();
    caller->dial(call_to(g.contact, "4930555108"));
    EXPECT_TRUE(frida.log_shows("Incoming call", frida_mark));
    caller->hang_up();
    EXPECT_TRUE(caller->log_shows("is DISCONNECTED", caller_mark));
    office.query("DELETE FROM holidays WHERE name = 'Altbestand'");
    ASSERT_TRUE(route_in(office, "4930555110", "206"));
    EXPECT_FALSE(fs::exists(owned)) << "the stored spec ran as a shell command";
}

// A SIP MESSAGE that comes in over the trunk is no call: before, it ran the inbound number's
// steps and Dial rang the number's target with the message.
TEST_F(RealAsterisk, AMessageOverTheTrunkRingsNobody) {
    Ground& g = ground(office);
    office.extension("206");
    Phone& frida = office.phone("206");
    ASSERT_TRUE(route_in(office, "4930555111", "206"));
    auto sender = outside_caller(office, *g.provider, "messagesender", "+4917600000111");
    const std::size_t mark = office.log_mark();
    const std::size_t frida_mark = frida.log_size();
    const std::size_t sender_mark = sender->log_size();
    sender->message_to(call_to(g.contact, "4930555111"), "Hallo von aussen");
    EXPECT_TRUE(sender->log_shows("404/Not Found", sender_mark));
    EXPECT_EQ(frida.log().find("Incoming call", frida_mark), std::string::npos) << "the message rang 206";
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// A sound is a name inside the sounds folder: nothing else is taken as an announcement.
TEST_F(RealAsterisk, ASoundOutsideTheSoundsFolderIsRefused) {
    office.extension("201");
    office.watch("805");
    const std::string mailbox = (office.run() / "var" / "spool" / "asterisk" / "voicemail" / "quolix" / "201" /
                                 "INBOX" / "msg0000")
                                    .string();
    for (const std::string& sound : {mailbox, std::string("/etc/passwd"), std::string("a//b"), std::string("-x"),
                                     std::string("vm-goodbye/")}) {
        Pressed pressed = office.press("menu.add", {{"menu_number", "805"}, {"menu_label", "Ansage"},
                                                    {"menu_announcement", sound}});
        EXPECT_TRUE(pressed.refused && pressed.said.find("sound") != std::string::npos) << sound << ": " << pressed.said;
        Pressed closed = office.press("announcement.set", {{"closed_announcement", sound}});
        EXPECT_TRUE(closed.refused && closed.said.find("sound") != std::string::npos) << sound << ": " << closed.said;
    }
    EXPECT_EQ(office.rx("dialplan show quolix-dial").find("Ansage"), std::string::npos);
    EXPECT_EQ(office.rx("dialplan show").find("/etc/passwd"), std::string::npos);
    EXPECT_EQ(office.rx("dialplan show").find(mailbox), std::string::npos);
    EXPECT_TRUE(made("menu.add", {{"menu_number", "805"}, {"menu_label", "Ansage"}, {"menu_announcement", "vm-goodbye"}}));
}

// A number that nothing has is turned away with a SIP refusal after an announcement, and
// Asterisk logs no error about it.
TEST_F(RealAsterisk, ANumberNothingHasIsTurnedAwayWithoutAnErrorLine) {
    office.extension("201");
    Phone& anna = office.phone("201");
    office.watch("299");
    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    const std::size_t steps = office.steps_mark();
    anna.call("299");
    // The caller hears that the number is not in service, then the refusal.
    EXPECT_TRUE(office.steps_show("Playback(", steps));
    EXPECT_TRUE(office.steps_show("ss-noservice", steps));
    EXPECT_TRUE(anna.log_shows("reason=404", anna_mark, 30s));
    EXPECT_EQ(anna.log().find("CONFIRMED", anna_mark), std::string::npos) << "the call was answered";
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
