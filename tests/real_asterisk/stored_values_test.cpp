// Values at the edge of what the actions accept (the longest names, quotes, ";", backslashes,
// umlauts) reach Asterisk whole: its own views of the mailboxes, endpoints, registrations, queues
// and dial plan show them as they were stored, and nothing quolix wrote makes it complain.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

std::string padded(std::string text, std::size_t bytes, char with) {
    text.append(bytes - text.size(), with);
    return text;
}

// A name as pjsip's show commands write it between quotes: backslashes and quotes escaped.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

TEST_F(RealAsterisk, EdgeValuesReachAsteriskWhole) {
    // Each at the longest the actions take: 79 bytes, an umlaut two of them.
    // A backslash before a ";" and one at the end, which Asterisk's caller id reader took for escapes.
    const std::string name = padded("\"Jörg\" Ähm\\; C:\\Büro ^20 ", 78, 'x') + "\\";
    const std::string reason = padded("Mittag; gleich ^zurück \\o/ \"bald\"", 79, 'z');
    const std::string schedule = "Öffnungszeiten über Nacht üüüü";
    const std::string did = std::string(79, '7');
    const std::string pattern = "_09[1-35]X.";
    const std::string user = "a-_.!~*'()+&=$z";
    const std::string from_user = "Buero.Main";
    // The longest secret the actions take: 80 characters.
    const std::string secret = padded("Se;cr^et\\\"x", 80, 's');
    // The longest trunk name: 40 characters, the id of its endpoint, aor, auth and registration.
    const std::string trunk = padded("kante-", 40, 'k');
    Provider provider(user, secret);
    for (const std::string& watched : {std::string("291"), std::string("792"), trunk}) office.watch(watched);
    const std::size_t mark = office.log_mark();

    EXPECT_TRUE(made("endpoint.add", {{"extension", "291"}, {"display_name", name}}));
    EXPECT_TRUE(made("trunk.add", {{"trunk_name", trunk},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", provider.port())},
                                   {"trunk_user", user},
                                   {"trunk_from_user", from_user},
                                   {"trunk_secret", secret}}));
    EXPECT_TRUE(made("schedule.add", {{"schedule_name", schedule}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                                      {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}}));
    EXPECT_TRUE(made("inbound.add", {{"inbound_did", did}, {"inbound_target", "291"}, {"inbound_schedule", schedule}}));
    EXPECT_TRUE(made("outbound.add", {{"route_pattern", pattern}, {"route_trunk", trunk}}));
    EXPECT_TRUE(made("queue.add", {{"queue_number", "792"}, {"queue_label", padded("Grüße; \\", 80, 'q')}}));
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "792"}, {"agent_extension", "291"}, {"agent_on", "yes"}}));
    Pressed paused = office.press("agent.pause", {{"agent", "792/291"}, {"paused", "yes"}, {"pause_reason", reason}});
    EXPECT_FALSE(paused.refused) << paused.said;
    EXPECT_NE(paused.said.find(reason), std::string::npos) << "the answer names the reason as stored: " << paused.said;

    EXPECT_TRUE(rx_shows("voicemail show users", name));
    EXPECT_TRUE(rx_shows("pjsip show endpoint 291", quoted(name) + " <291>"));
    // Short names of the characters a caller id reader takes for escapes and quotes.
    const std::pair<const char*, const char*> short_names[] = {
        {"293", "Ann\\;Bob"}, {"294", "Ann\\"}, {"295", "\"Jo\""}, {"296", "\\\"Jo\\\""}};
    for (const auto& [number, short_name] : short_names) {
        office.watch(number);
        EXPECT_TRUE(made("endpoint.add", {{"extension", number}, {"display_name", short_name}}));
        EXPECT_TRUE(rx_shows(fmt::format("pjsip show endpoint {}", number),
                             fmt::format("{} <{}>", quoted(short_name), number)));
        EXPECT_TRUE(rx_shows("voicemail show users", fmt::format("{:<5} {}", number, short_name)));
    }
    // A phone with such a name calls: the callee sees the name as it was stored.
    EXPECT_TRUE(made("endpoint.add", {{"extension", "297"}, {"display_name", "Ann\\;Bob \\ Cid\\"},
                                      {"secret", "geheim-297"}}));
    office.watch("297");
    office.extension("202");
    Phone& bernd = office.phone("202");
    Phone ann(office.bundle(), office.run(), "p297", "297", "geheim-297", office.sip_port());
    EXPECT_TRUE(ann.log_shows("registration success"));
    const std::size_t bernd_mark = bernd.log_size();
    ann.call("202");
    EXPECT_TRUE(bernd.log_shows("From: \"Ann\\\\;Bob \\\\ Cid\\\\\" <sip:297@", bernd_mark));
    ann.hang_up();
    EXPECT_TRUE(bernd.log_shows("is DISCONNECTED", bernd_mark));
    EXPECT_TRUE(rx_shows("pjsip show endpoint " + trunk, from_user));
    EXPECT_TRUE(rx_shows("pjsip show registrations", "Registered"));
    EXPECT_TRUE(rx_shows("pjsip show registration " + trunk, "sip:" + user + "@127.0.0.1"));
    auto registered = provider.wait_for("REGISTER", "sip:" + user + "@");
    ASSERT_TRUE(registered) << "the trunk never registered with the user and secret as stored";
    EXPECT_EQ(registered->authorised_user, user);
    EXPECT_TRUE(rx_shows("queue show 792", "(paused:" + reason));
    EXPECT_TRUE(rx_shows(fmt::format("dialplan show {}@quolix-inbound", did), "Set(QUOLIX_TARGET=291)"));
    EXPECT_TRUE(rx_shows("dialplan show quolix-schedule-oeffnungszeiten-ueber-nacht-ueueueue", "keeping " + schedule));
    EXPECT_TRUE(rx_shows("dialplan show 0912345@quolix-internal", "quolix-outbound"));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

TEST_F(RealAsterisk, AScheduleWithSlashesAndFullStopsNamesItsContextWhole) {
    const std::string whole = "Früh/Spät 8.00";
    const std::string last_part = "Spät";
    const std::size_t mark = office.log_mark();
    for (const auto& name : {whole, last_part}) {
        EXPECT_TRUE(made("schedule.add", {{"schedule_name", name}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
                                          {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}}));
    }
    EXPECT_TRUE(rx_shows("dialplan show quolix-schedule-frueh-spaet-8-00", "keeping " + whole));
    EXPECT_TRUE(rx_shows("dialplan show quolix-schedule-spaet", "keeping " + last_part));
    EXPECT_EQ(office.quolix_errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
