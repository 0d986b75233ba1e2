// Every door's value reaches the checks that keep it one Asterisk reads as it was stored: the
// actions refuse what Asterisk would misread, name the field, and change nothing.

#include "actions/routing_fixture.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::sentence;
using testing::Values;

using quolix::testing::en;
using quolix::testing::de;

class StoredValues : public testing::RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        t_.database.execute(
            "INSERT INTO call_queues (number) VALUES ('40');"
            "INSERT INTO call_queue_members (queue_number, extension) VALUES ('40', '21');"
            "INSERT INTO inbound_routes (did, target) VALUES ('_0X.', '20');"
            "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_0X.', 'main');");
    }
    std::string everything() const {
        std::string all;
        for (const char* table : {"trunks", "endpoints", "schedules", "ring_groups", "call_queues", "menus", "holidays",
                                  "inbound_routes", "outbound_routes", "call_queue_members"}) {
            all += rows_of(table) + "\n";
        }
        return all;
    }
};

std::string repeated_piece(std::size_t count, std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

json trunk(const json& changes) {
    return testing::merged({{"trunk_name", "ostsee"},
                            {"trunk_host", "sip.example.net"},
                            {"trunk_user", "4711"},
                            {"trunk_secret", "geheim"}},
                           changes);
}

json trunk_change(const json& changes) {
    return testing::merged({{"key", "main"}, {"trunk_host", "sip.example.net"}, {"trunk_user", "4711"}}, changes);
}

json schedule(const json& changes) {
    return testing::merged({{"schedule_name", "Nacht"},
                            {"hours_from", "08:00"},
                            {"hours_to", "17:00"},
                            {"hours_days", "mon-fri"},
                            {"closed_announcement", "vm-goodbye"}},
                           changes);
}

Values field(Language language, const char* label, const char* most = nullptr) {
    Values values{{"field", std::string(translate(language, label))}};
    if (most) values.emplace_back("most", most);
    return values;
}

TEST_F(StoredValues, EveryDoorRefusesWhatAsteriskWouldMisread) {
    const char* const control =
        "{name} holds a control character such as NUL or escape, which no stored text holds: Asterisk would not read "
        "it as it was sent.";
    const char* const too_long =
        "{field} is at most {most} characters long: Asterisk does not read a longer one as it was stored.";
    const char* const too_many_bytes =
        "{field} is at most {most} characters long, and a letter such as ä counts as two: Asterisk does not read a "
        "longer one as it was stored.";
    const char* const host =
        "The provider's host is a name or an address, with a port after a colon if it needs one, and nothing else: for "
        "example sip.example.com or 192.0.2.10:5060.";
    const char* const sip_user =
        "{field} may hold only the letters A to Z, digits and - _ . ! ~ * ' ( ) + & = $: Asterisk reads nothing else "
        "in a SIP address as it was stored.";
    const char* const dash = "{pattern} is {plain} to Asterisk, which ignores a dash outside brackets. Write {plain}.";
    const char* const bracket =
        "{pattern} has a block in brackets that Asterisk cannot read: a block comes after the underscore that starts a "
        "pattern and holds digits and ranges such as [1-5] between [ and ].";
    const char* const feature =
        "{pattern} takes {code}, which the phones here dial for their mailbox or to step out of the queues, so this "
        "route could never carry it.";
    struct Case {
        const char* name;
        const char* action;
        json arguments;
        Language language;
        const char* english;
        Values values;
    } cases[] = {
        {"a NUL in a display name", "endpoint.update",
         {{"key", "20"}, {"display_name", std::string("Ann\0Bob", 7)}}, en, control, {{"name", "display_name"}}},
        {"an escape in a trunk's secret", "trunk.add", trunk({{"trunk_secret", "ge\x1bheim"}}), de, control,
         {{"name", "trunk_secret"}}},
        {"a NUL in a pause reason", "agent.pause",
         {{"agent", "40/21"}, {"paused", "yes"}, {"pause_reason", std::string("lunch\0", 6)}}, en, control,
         {{"name", "pause_reason"}}},
        {"a host with a second contact", "trunk.add", trunk({{"trunk_host", "127.0.0.1:5060,sip:127.0.0.1:5061"}}),
         en, host, {}},
        {"a host with a scheme, changed", "trunk.update", trunk_change({{"trunk_host", "sip:host"}}), de, host, {}},
        {"a from-user with a blank", "trunk.add", trunk({{"trunk_from_user", "Office Main"}}), en, sip_user,
         field(en, "The from-user")},
        {"a username with an at sign, changed", "trunk.update", trunk_change({{"trunk_user", "a@b"}}), de, sip_user,
         field(de, "The username at the provider")},
        {"a from-user with a quote, changed", "trunk.update", trunk_change({{"trunk_from_user", "a\"b"}}), en,
         sip_user, field(en, "The from-user")},
        {"a long trunk name", "trunk.add", trunk({{"trunk_name", repeated_piece(41, "t")}}), en, too_long,
         field(en, "The trunk's name", "40")},
        {"a long trunk secret", "trunk.add", trunk({{"trunk_secret", repeated_piece(81, "s")}}), de, too_long,
         field(de, "The trunk's secret", "80")},
        {"a long trunk secret, changed", "trunk.update", trunk_change({{"trunk_secret", repeated_piece(81, "ö")}}), en,
         too_long, field(en, "The trunk's secret", "80")},
        {"a long display name", "endpoint.add", {{"extension", "23"}, {"display_name", repeated_piece(80, "a")}}, en,
         too_many_bytes, field(en, "The display name", "79")},
        {"a long display name, changed", "endpoint.update", {{"key", "20"}, {"display_name", repeated_piece(40, "ö")}}, de,
         too_many_bytes, field(de, "The display name", "79")},
        {"a long extension", "endpoint.add", {{"extension", repeated_piece(80, "2")}}, en, too_long,
         field(en, "An internal number", "79")},
        {"a long group number", "group.add", {{"group_number", repeated_piece(80, "3")}}, de, too_long,
         field(de, "An internal number", "79")},
        {"a long schedule name", "schedule.add", schedule({{"schedule_name", repeated_piece(31, "n")}}), en, too_long,
         field(en, "A schedule's name", "30")},
        {"a long group label", "group.add", {{"group_number", "31"}, {"group_label", repeated_piece(81, "g")}}, en, too_long,
         field(en, "The label", "80")},
        {"a long queue label, changed", "queue.update",
         {{"key", "40"}, {"queue_label", repeated_piece(81, "q")}, {"queue_strategy", "ringall"}, {"queue_wait", "0"}}, de,
         too_long, field(de, "The label", "80")},
        {"a long menu label", "menu.add",
         {{"menu_number", "41"}, {"menu_label", repeated_piece(81, "m")}, {"menu_announcement", "vm-goodbye"}}, en, too_long,
         field(en, "The label", "80")},
        {"a long name of a day off", "holiday.add",
         {{"holiday_name", repeated_piece(81, "h")}, {"holiday_day", "24"}, {"holiday_month", "dec"}}, en, too_long,
         field(en, "The name of a day off", "80")},
        {"a long pause reason", "agent.pause",
         {{"agent", "40/21"}, {"paused", "yes"}, {"pause_reason", repeated_piece(80, "r")}}, en, too_many_bytes,
         field(en, "The pause reason", "79")},
        {"an inbound number with a dash", "inbound.add", {{"inbound_did", "030-123"}, {"inbound_target", "20"}}, en,
         dash, {{"pattern", "030-123"}, {"plain", "030123"}}},
        {"an inbound number with an open bracket", "inbound.add", {{"inbound_did", "_X["}, {"inbound_target", "20"}},
         de, bracket, {{"pattern", "_X["}}},
        {"an inbound pattern taking every number", "inbound.add", {{"inbound_did", "_X."}, {"inbound_target", "20"}},
         en,
         "{did} takes every number from outside, which is what Any other number does: leave the number empty for "
         "that.",
         {{"did", "_X."}}},
        {"an inbound pattern that is a stored one to Asterisk", "inbound.add",
         {{"inbound_did", "_0[0-9]."}, {"inbound_target", "21"}}, en,
         "{did} is the same number to Asterisk as {other}, which is routed already.",
         {{"did", "_0[0-9]."}, {"other", "_0X."}}},
        {"an outbound feature code", "outbound.add", {{"route_pattern", "*97"}, {"route_trunk", "main"}}, en, feature,
         {{"pattern", "*97"}, {"code", "*97"}}},
        {"an outbound pattern with a broken block", "outbound.add",
         {{"route_pattern", "_0[1-]X"}, {"route_trunk", "main"}}, en, bracket, {{"pattern", "_0[1-]X"}}},
        {"an outbound pattern that is a stored one to Asterisk", "outbound.add",
         {{"route_pattern", "_0[0-9]."}, {"route_trunk", "spare"}}, de,
         "{pattern} is the same pattern to Asterisk as the route {other}, so one of the two would never be used.",
         {{"pattern", "_0[0-9]."}, {"other", "_0X."}}},
    };
    const auto before = everything();
    for (const auto& c : cases) {
        auto outcome = press(c.action, c.arguments, c.language);
        EXPECT_TRUE(outcome.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, sentence(c.language, c.english, c.values)) << c.name;
        if (c.language == de) EXPECT_NE(translate(de, c.english), c.english) << c.name << ": not in the catalogue";
    }
    EXPECT_EQ(everything(), before);
}

TEST_F(StoredValues, TheLongestValuesAndAsterisksSpecialCharactersAreStoredWhole) {
    std::string name = "Jörg \"Jo\" Ähm; C:\\Büro\\ ";
    name += repeated_piece(79 - name.size(), "x");
    ASSERT_EQ(name.size(), 79u);
    auto added = press("endpoint.add", {{"extension", "23"}, {"display_name", name}});
    EXPECT_FALSE(added.refused) << added.sentence;
    EXPECT_EQ(stored("SELECT display_name FROM endpoints WHERE extension = '23'"), name);

    std::string reason = "Mittag; gleich ^zurück\\";
    reason += repeated_piece(79 - reason.size(), "z");
    ASSERT_EQ(reason.size(), 79u);
    auto paused = press("agent.pause", {{"agent", "40/21"}, {"paused", "yes"}, {"pause_reason", reason}});
    EXPECT_FALSE(paused.refused) << paused.sentence;
    EXPECT_EQ(stored("SELECT pause_reason FROM call_queue_members WHERE extension = '21'"), reason);
    auto back = press("agent.pause", {{"agent", "40/21"}, {"paused", "no"}, {"pause_reason", repeated_piece(80, "r")}});
    EXPECT_FALSE(back.refused) << "taking calls again stores no reason: " << back.sentence;

    auto host = press("trunk.add", trunk({{"trunk_host", "[2001:db8::1]:5060"}, {"trunk_user", "a-_.!~*'()+&=$z"},
                                          {"trunk_from_user", "Buero.Main"}}));
    EXPECT_FALSE(host.refused) << host.sentence;
    const std::string longest_trunk = repeated_piece(40, "t");
    const std::string longest_secret = "Se;cr^et\\\"x " + repeated_piece(68, "ö");
    auto longest = press("trunk.add", trunk({{"trunk_name", longest_trunk}, {"trunk_secret", longest_secret}}));
    EXPECT_FALSE(longest.refused) << longest.sentence;
    EXPECT_EQ(stored("SELECT secret FROM trunks WHERE name = $1", longest_trunk), longest_secret);
    auto changed = press("trunk.update", trunk_change({{"trunk_secret", longest_secret}}));
    EXPECT_FALSE(changed.refused) << changed.sentence;
    auto schedule_added = press("schedule.add", schedule({{"schedule_name", repeated_piece(30, "ü")}}));
    EXPECT_FALSE(schedule_added.refused) << schedule_added.sentence;
}

}  // namespace
}  // namespace quolix
