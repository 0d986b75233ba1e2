// Two people press at once. A probe holds the tables in a transaction that lets every read pass and
// makes every write wait, so both presses get past their reads before either writes; then the
// writes go on. One press must be done and the other refused with the sentence it would give had
// it come second, and the tables must hold what the first left.

#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "actions/action_fixture.hpp"
#include "actions/expect_checked.hpp"
#include "support/languages.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::Pressed;
using testing::sentence;

using quolix::testing::en;

// Three trunks (idle is off), extensions 20 to 22, ring group 30, and two administrators.
constexpr const char* concurrency_installation = R"sql(
INSERT INTO trunks (name, host, username, secret, is_active) VALUES
    ('main', 'h', 'u', 's', true), ('spare', 'h', 'u', 's', true), ('idle', 'h', 'u', 's', false);
INSERT INTO endpoints (extension, secret) VALUES ('20', 's'), ('21', 's'), ('22', 's');
INSERT INTO ring_groups (number) VALUES ('30');
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false),
    ('cora', 'x', true);
)sql";

// Each trunk's route alone carries both emergency numbers.
constexpr const char* two_emergency_routes =
    "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 'main'), ('_11X', 'spare')";

// One side of a race: the press, its refusal when the other side went first, and what the
// tables hold when this side is the one done.
struct Side {
    // Which side wins is left to chance, so each side carries both of its endings: refused_second
    // is looked at when it loses, holds when it wins.
    Pressed pressed;
    std::string refused_second;
    std::string holds;
};

// One race and what is known about it beforehand. Both endings are spelled out because either
// press may come first, and a race passes whichever way it goes as long as sentence and tables
// agree with each other.
struct Race {
    const char* name;
    // SQL run before the two presses. It may be empty but not null, since run() looks at its first
    // character.
    const char* setup;
    Side first;
    Side second;
    std::vector<std::string> tables;  // the tables whose writes wait
    const char* state;                // a query that shows what the tables hold
};

// SetUp runs before each test, not before each race. The races of one test share a database, so a
// race sees what the one before it left, and its setup has to put back whatever it needs.
class Concurrency : public testing::ActionTest {
protected:
    void SetUp() override { t_.database.execute(concurrency_installation); }

    // Presses both sides together, finds out from the outcomes which one lost, and then holds the
    // loser to its refusal and the tables to the winner's result.
    void run(const Race& race) {
        SCOPED_TRACE(race.name);
        if (*race.setup) t_.database.execute(race.setup);
        auto [one, two] = press_together(race.first.pressed, race.second.pressed, race.tables);
        // Comparing the two flags fails both when both presses were done and when both were
        // refused. The assertion leaves only this function, so the caller's loop still goes on to
        // the next race.
        ASSERT_NE(one.refused, two.refused) << "exactly one is done: " << one.sentence << " / " << two.sentence;
        // Exactly one press is refused from here on, so one flag settles all three choices. If the
        // first was refused, its sentence is checked against race.first and the tables against
        // race.second.holds; otherwise the other way round.
        const auto& refusal = one.refused ? one : two;
        const Side& refused = one.refused ? race.first : race.second;
        const Side& done = one.refused ? race.second : race.first;
        EXPECT_EQ(refusal.sentence, refused.refused_second);
        // The tables are compared with the winner's text alone. With main and spare switched off
        // together and spare refused, they must read "main=false spare=true"; a refused press that
        // had still written would show as a second false.
        EXPECT_EQ(stored(race.state), done.holds);
    }
};

// The key is whatever names the thing in its own table: a trunk's name, a route's pattern, an
// extension, a group's number or a username.
Pressed confirmed_removal(const std::string& action, const std::string& key) {
    return {action, {{"key", key}, {"confirm", "yes"}}};
}

// Serves trunks and routes alike, as the name may be either. The numbers are fixed at "110 or
// 112", so it fits only races whose second press would cut off both of them.
std::string stays_on(const std::string& name) {
    return sentence(en, "{name} stays on: switching it off would leave {numbers} with no way out of this system.",
                    {{"name", name}, {"numbers", "110 or 112"}});
}

// Both patterns, _11[02] and _11X, match 110 and 112, so either route can go while the other still
// carries them. Each press is allowed on its own; only the two together would leave no way out.
TEST_F(Concurrency, TheEmergencyNumbersKeepAWayOut) {
    const std::string routes_stay =
        "{key} stays: without it {numbers} could not be dialled, and that route cannot be the one removed.";
    // Only the fourth race gives this refusal. Moving _11[02] onto idle is fine while _11X still
    // goes out over spare, and is refused once spare is off.
    const std::string stays_as_it_is =
        "{key} stays as it is: {trunk} is switched off, and a route over a trunk that is off is no way out, so this "
        "would leave {numbers} with no way out of this system.";
    // Order matters. The first race leaves one trunk off, so the second switches both back on and
    // rebuilds the routes. The third and fourth rebuild only the routes and count on both trunks
    // still being on. The queries join each flag as the word true or false, and their ORDER BY
    // puts _11X before _11[02], as byte order does with X and [.
    const Race races[] = {
        {"two trunks switched off", two_emergency_routes,
         {{"trunk.toggle", {{"name", "main"}}}, stays_on("main"), "main=false spare=true"},
         {{"trunk.toggle", {{"name", "spare"}}}, stays_on("spare"), "main=true spare=false"},
         {"trunks"},
         "SELECT string_agg(name || '=' || is_active, ' ' ORDER BY name) FROM trunks WHERE name <> 'idle'"},
        {"two routes switched off", "DELETE FROM outbound_routes; UPDATE trunks SET is_active = true WHERE name <> 'idle';"
         "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 'main'), ('_11X', 'spare')",
         {{"outbound.toggle", {{"pattern", "_11[02]"}}}, stays_on("_11[02]"), "_11X=true _11[02]=false"},
         {{"outbound.toggle", {{"pattern", "_11X"}}}, stays_on("_11X"), "_11X=false _11[02]=true"},
         {"outbound_routes"},
         "SELECT string_agg(pattern || '=' || is_active, ' ' ORDER BY pattern) FROM outbound_routes"},
        {"two routes removed",
         "DELETE FROM outbound_routes; INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 'main'), "
         "('_11X', 'spare')",
         {confirmed_removal("outbound.remove", "_11[02]"),
          sentence(en, routes_stay, {{"key", "_11[02]"}, {"numbers", "110 or 112"}}), "_11X"},
         {confirmed_removal("outbound.remove", "_11X"),
          sentence(en, routes_stay, {{"key", "_11X"}, {"numbers", "110 or 112"}}), "_11[02]"},
         {"outbound_routes"},
         "SELECT string_agg(pattern, ' ' ORDER BY pattern) FROM outbound_routes"},
        // Updates of stored things take turns inside the server, so an update races an action that
        // is no update here: the guard in the database is what keeps the two apart.
        {"a route moved onto a trunk that is off while the other route's trunk is switched off",
         "DELETE FROM outbound_routes; INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 'main'), "
         "('_11X', 'spare')",
         {{"outbound.update", {{"key", "_11[02]"}, {"route_trunk", "idle"}, {"route_position", "1"}}},
          sentence(en, stays_as_it_is, {{"key", "_11[02]"}, {"trunk", "idle"}, {"numbers", "110 or 112"}}),
          "_11X>spare=true _11[02]>idle=false"},
         {{"trunk.toggle", {{"name", "spare"}}}, stays_on("spare"), "_11X>spare=false _11[02]>main=true"},
         {"outbound_routes", "trunks"},
         "SELECT string_agg(pattern || '>' || trunk_name || '=' || t.is_active, ' ' ORDER BY pattern) "
         "FROM outbound_routes JOIN trunks t ON t.name = trunk_name"},
    };
    for (const auto& race : races) run(race);
}

// Each race sets the removal of a thing against a new use of it. The state is two counts, the
// thing and its uses: "0 0" when the removal won, "1 1" when the use won. "0 1", a use of
// something that is gone, is what must not come out.
TEST_F(Concurrency, AThingStillUsedIsNotRemovedUnderTheNewUse) {
    // The trunk is counted by name but the routes all together, so this works only while no other
    // outbound route is stored when a race begins.
    const char* const counts =
        "SELECT (SELECT count(*) FROM trunks WHERE name = 'spare') || ' ' || (SELECT count(*) FROM outbound_routes)";
    const char* const route_over_it = "spare cannot be removed: a route still goes out over it.";
    // The first race may end with spare gone or with a route over it, so the second clears the
    // routes and makes spare anew. The last two need no setup, because extension 22 and group 30
    // are still there after the races before them.
    const Race races[] = {
        {"a trunk removed while a route is added over it", "",
         {confirmed_removal("trunk.remove", "spare"), route_over_it, "0 0"},
         {{"outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "spare"}}},
          "Either _0X. already exists, or there is no trunk called spare.", "1 1"},
         {"trunks", "outbound_routes"},
         counts},
        {"a trunk removed while a route falls back to it",
         "DELETE FROM outbound_routes; DELETE FROM trunks WHERE name = 'spare';"
         "INSERT INTO trunks (name, host, username, secret) VALUES ('spare', 'h', 'u', 's')",
         {confirmed_removal("trunk.remove", "spare"), route_over_it, "0 0"},
         {{"outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_fallback_1", "spare"}}},
          "There is no trunk called spare to fall back to. Pick one of the trunks listed, or none.", "1 1"},
         {"trunks", "outbound_routes"},
         counts},
        {"an extension removed while it is put in a group", "",
         {confirmed_removal("endpoint.remove", "22"), "22 cannot be removed: it is in a ring group.", "0 0"},
         {{"group.member", {{"member_group", "30"}, {"member_extension", "22"}, {"member_on", "yes"}}},
          "Either group 30 or extension 22 does not exist.", "1 1"},
         {"endpoints", "ring_group_members"},
         "SELECT (SELECT count(*) FROM endpoints WHERE extension = '22') || ' ' || "
         "(SELECT count(*) FROM ring_group_members)"},
        {"a group removed while a number is sent to it", "",
         {confirmed_removal("group.remove", "30"), "30 cannot be removed: a number from outside rings it.", "0 0"},
         {{"inbound.add", {{"inbound_did", "0301"}, {"inbound_target", "30"}}},
          "Nothing answers 30, so nothing can ring there.", "1 1"},
         {"ring_groups", "inbound_routes"},
         "SELECT (SELECT count(*) FROM ring_groups WHERE number = '30') || ' ' || (SELECT count(*) FROM inbound_routes)"},
    };
    for (const auto& race : races) run(race);
}

// Two writes that close a circle of ways between them take turns: the second sees the first's
// way and is refused. A group's way left by a row no check saw (31 to 41) waits for the menu
// that closes the circle; either write alone is fine.
TEST_F(Concurrency, TwoWaysDoNotCloseACircleBetweenThem) {
    const std::string circle = "A call nobody takes would go round in a circle: {circle}. Pick another place.";
    // The way 31 to 41 is stored beforehand. The group's press adds 30 to 31 and the menu's adds
    // 41 to 30, which together make 30 → 31 → 41 → 30. Each refusal tells the circle starting from
    // the number its own press is about, so the two sentences differ.
    const Race race{"a group sent on while a menu is made that leads back",
                    "INSERT INTO ring_groups (number, unanswered) VALUES ('31', '41')",
                    {{"group.update", {{"key", "30"}, {"group_seconds", "20"}, {"group_unanswered", "31"}}},
                     sentence(en, circle, {{"circle", "30 → 31 → 41 → 30"}}),
                     "30>31 31>41"},
                    {{"menu.add", {{"menu_number", "41"}, {"menu_announcement", "quolix/welcome"}, {"menu_timeout", "30"}}},
                     sentence(en, circle, {{"circle", "41 → 30 → 31 → 41"}}),
                     "30> 31>41 41>30"},
                    {"ring_groups", "menus"},
                    "SELECT string_agg(number || '>' || way, ' ' ORDER BY number) FROM ("
                    "SELECT number, unanswered AS way FROM ring_groups UNION ALL "
                    "SELECT number, timeout_target FROM menus) AS ways"};
    // The menu names quolix/welcome as its announcement, so a sound of that name is put in place
    // before the press.
    sounds_.write("welcome.wav", "RIFF");
    run(race);
}

// A new thing whose way leads to a group checks that the group is there, which holds the group's
// row, while a change of the group's own way waits for that row with the ways' guard taken. The new
// thing takes the ways' guard before it holds any row, so the two take turns instead of waiting on
// each other, and the one that comes second sees the circle the first would close with it.
TEST_F(Concurrency, ANewWayWaitsItsTurnBeforeItHoldsTheGroupItLeadsTo) {
    // One sentence is enough here, unlike in the races above: the steps below fix the order, so
    // the new thing comes second and the circle is told from its number, 41.
    const std::string circle = sentence(en, "A call nobody takes would go round in a circle: {circle}. Pick another place.",
                                        {{"circle", "41 → 30 → 31 → 41"}});
    const Pressed sent_on = {"group.update", {{"key", "30"}, {"group_seconds", "20"}, {"group_unanswered", "31"}}};
    // Three kinds of thing that can stand on 41 and lead to 30. Each is refused in its round, so
    // 41 is free again for the next.
    const Pressed adds[] = {
        {"menu.add", {{"menu_number", "41"}, {"menu_announcement", "quolix/welcome"}, {"menu_timeout", "30"}}},
        {"group.add", {{"group_number", "41"}, {"group_unanswered", "30"}}},
        {"queue.add", {{"queue_number", "41"}, {"queue_unanswered", "30"}}},
    };
    sounds_.write("welcome.wav", "RIFF");
    t_.database.execute("INSERT INTO ring_groups (number, unanswered) VALUES ('31', '41')");
    for (const Pressed& add : adds) {
        SCOPED_TRACE(add.action);
        // The change is done in every round, so group 30's way has to be emptied again; otherwise
        // the next round would start with 30 → 31 already stored.
        t_.database.execute("UPDATE ring_groups SET unanswered = '' WHERE number = '30'");
        // Group 30's row held, as a check that 30 is there holds it: the change of its way waits there.
        pqxx::connection holder(t_.database.conninfo());
        // The lock needs a connection and transaction of its own, since it must stand in the way
        // of both presses and last until the commit below.
        pqxx::work hold(holder);
        // This is the lock PostgreSQL takes for a foreign key check. It lets a plain update of
        // another column pass and blocks FOR UPDATE, a delete or a change of the key, so the wait
        // below counts on the change asking for the row that strongly. exec1 also throws unless
        // exactly one row comes back.
        hold.exec1("SELECT 1 FROM ring_groups WHERE number = '30' FOR KEY SHARE");
        // The table list is empty because the row held above does the blocking here; the probe is
        // used only to see how many are waiting.
        const testing::WritesWait waits(t_.database, {});
        // Each is written by one thread and read only after that thread is joined, so they need no
        // lock. They are declared before the threads that refer to them.
        std::optional<ActionOutcome> changed, added;
        std::thread changing([&] { changed = press(sent_on.action, sent_on.arguments); });
        // The new thing must not start until the change is seen waiting, or the order would be
        // left to chance. EXPECT is used because an ASSERT would return with a thread not yet
        // joined, and destroying such a thread ends the whole program.
        EXPECT_TRUE(waits.await_waiting(1)) << "the change never waited for the group's row";
        std::thread adding([&] { added = press(add.action, add.arguments); });
        // Two waiting means the new thing has stopped as well, before the row is let go. Had it
        // run past the change, it could have been stored first and the wrong press refused.
        EXPECT_TRUE(waits.await_waiting(2)) << "the new thing never waited";
        // Committing lets the row go and must come before the joins: the change waits for this
        // very lock, so joining first would never end.
        hold.commit();
        changing.join();
        adding.join();
        // The change came first and is done, so the new thing must be refused with the circle, and
        // group 30 must keep its new way to 31.
        EXPECT_FALSE(changed->refused) << changed->sentence;
        EXPECT_TRUE(added->refused);
        EXPECT_EQ(added->sentence, circle);
        EXPECT_EQ(stored("SELECT unanswered FROM ring_groups WHERE number = '30'"), "31");
    }
}

// Anna and cora are the two administrators. Taking the rights from either is fine alone, but both
// presses together would leave nobody; ben does not count, as he is none.
TEST_F(Concurrency, OneAdministratorIsLeft) {
    const std::string only =
        "{key} is the only administrator. Make somebody else one first, or nobody could change anything.";
    // Lists administrators only, so anna removed and anna made ordinary look the same: "cora".
    const char* const administrators = "SELECT string_agg(username, ' ' ORDER BY username) FROM users WHERE is_admin";
    const Race races[] = {
        {"two administrators removed", "",
         {confirmed_removal("user.remove", "anna"), sentence(en, only, {{"key", "anna"}}), "cora"},
         {confirmed_removal("user.remove", "cora"), sentence(en, only, {{"key", "cora"}}), "anna"},
         {"users"},
         administrators},
        {"an administrator made ordinary while the other is removed",
         "DELETE FROM users; INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), "
         "('cora', 'x', true)",
         {{"user.update", {{"key", "anna"}, {"user_admin", "no"}}}, sentence(en, only, {{"key", "anna"}}), "cora"},
         {confirmed_removal("user.remove", "cora"), sentence(en, only, {{"key", "cora"}}), "anna"},
         {"users"},
         administrators},
    };
    for (const auto& race : races) run(race);
}

// The two things live in different tables, so each insert taken alone finds nothing in its way
// there. The refusal names the kind of thing the other press made: the group is told of a queue,
// the queue of a ring group.
TEST_F(Concurrency, OneThingOnANumber) {
    const std::string taken =
        "{number} is already {what}. Two things on one number is a phone system where one of them silently never "
        "rings.";
    // Neither 25 nor 26 is in the installation, so both presses of a race start from a free
    // number. In the states, "1 0" means the first side's thing is stored and "0 1" the second's.
    const Race races[] = {
        {"a group and a queue on 25", "",
         {{"group.add", {{"group_number", "25"}}}, sentence(en, taken, {{"number", "25"}, {"what", "a queue"}}),
          "1 0"},
         {{"queue.add", {{"queue_number", "25"}}}, sentence(en, taken, {{"number", "25"}, {"what", "a ring group"}}),
          "0 1"},
         {"ring_groups", "call_queues"},
         "SELECT (SELECT count(*) FROM ring_groups WHERE number = '25') || ' ' || "
         "(SELECT count(*) FROM call_queues WHERE number = '25')"},
        {"an extension and a trunk named 26", "",
         {{"endpoint.add", {{"extension", "26"}}},
          sentence(en,
                   "{extension} is already {what}. Two things on one number is a phone system where one of them "
                   "silently never rings.",
                   {{"extension", "26"}, {"what", "a trunk"}}),
          "1 0"},
         {{"trunk.add",
           {{"trunk_name", "26"}, {"trunk_host", "h"}, {"trunk_user", "u"}, {"trunk_secret", "s"}}},
          sentence(en,
                   "{name} is already {what}. Asterisk reads trunks and extensions out of one set of tables, so two "
                   "of them under one name is one that does not work.",
                   {{"name", "26"}, {"what", "an extension"}}),
          "0 1"},
         {"endpoints", "trunks"},
         "SELECT (SELECT count(*) FROM endpoints WHERE extension = '26') || ' ' || "
         "(SELECT count(*) FROM trunks WHERE name = '26')"},
    };
    for (const auto& race : races) run(race);
}

TEST_F(Concurrency, ANewNumberAndAScheduleNameAreTakenOnce) {
    const std::string number_taken = "There is already a number {did}. Change it with PUT, or remove it first.";
    const std::string name_taken =
        "{name} is too like {taken}, a schedule there is already: the dial plan tells schedules apart by their "
        "letters and digits alone. Pick another name, or change that one.";
    // Both presses say inbound_new, so the later one is to be refused and not taken as a change of
    // the number. The targets differ only to show in the table whose press was stored.
    auto new_number = [](const char* target) {
        return Pressed{"inbound.add", {{"inbound_did", "0999000"}, {"inbound_target", target}, {"inbound_new", "yes"}}};
    };
    // The hours are the same for both, so the name alone can make them clash. "Night" and "night"
    // are different texts, yet each refusal names the other as too alike.
    auto schedule = [](const char* name) {
        return Pressed{"schedule.add",
                       {{"schedule_name", name},
                        {"hours_from", "18:00"},
                        {"hours_to", "22:00"},
                        {"hours_days", "mon-fri"},
                        {"closed_announcement", "vm-goodbye"}}};
    };
    // The queries need no ORDER BY, because one row is expected. If both presses were stored, the
    // joined text would hold two values and match neither side. Standard is left out, as no press
    // here makes it.
    const Race races[] = {
        {"one number added twice as new", "",
         {new_number("20"), sentence(en, number_taken, {{"did", "0999000"}}), "20"},
         {new_number("21"), sentence(en, number_taken, {{"did", "0999000"}}), "21"},
         {"inbound_routes"},
         "SELECT string_agg(target, ' ') FROM inbound_routes"},
        {"two schedules whose names clash", "",
         {schedule("Night"), sentence(en, name_taken, {{"name", "Night"}, {"taken", "night"}}), "Night"},
         {schedule("night"), sentence(en, name_taken, {{"name", "night"}, {"taken", "Night"}}), "night"},
         {"schedules"},
         "SELECT string_agg(name, ' ') FROM schedules WHERE name <> 'Standard'"},
    };
    for (const auto& race : races) run(race);
}

// Putting in a member who is in already is no refusal, so run(), which wants exactly one press
// refused, does not fit. Both presses are the same and both must be answered as done.
TEST_F(Concurrency, TheSameMemberPutInTwiceIsInOnce) {
    const struct {
        const char* name;
        Pressed pressed;
        std::string added;
        std::string already;
        const char* table;
        const char* count;
    } cases[] = {
        {"a ring group", {"group.member", {{"member_group", "30"}, {"member_extension", "20"}, {"member_on", "yes"}}},
         sentence(en, "{extension} rings with group {group} now.", {{"extension", "20"}, {"group", "30"}}),
         sentence(en, "{extension} rings with group {group} already.", {{"extension", "20"}, {"group", "30"}}),
         "ring_group_members", "SELECT count(*) FROM ring_group_members"},
        {"a queue", {"queue.member", {{"agent_queue", "31"}, {"agent_extension", "20"}, {"agent_on", "yes"}}},
         sentence(en, "{extension} takes calls from queue {queue} now.", {{"extension", "20"}, {"queue", "31"}}),
         sentence(en, "{extension} takes calls from queue {queue} already.", {{"extension", "20"}, {"queue", "31"}}),
         "call_queue_members", "SELECT count(*) FROM call_queue_members"},
    };
    t_.database.execute("INSERT INTO call_queues (number) VALUES ('31')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [one, two] = press_together(c.pressed, c.pressed, {c.table});
        EXPECT_FALSE(one.refused || two.refused) << one.sentence << " / " << two.sentence;
        // Either press may be the first, so the sentences are compared as a set. Two presses that
        // both said "now" would fold into one element and fail against the expected two.
        EXPECT_EQ(std::set<std::string>({one.sentence, two.sentence}), std::set<std::string>({c.added, c.already}));
        // The sentences alone would not show a member stored twice, so the rows are counted as
        // well.
        EXPECT_EQ(stored(c.count), "1");
    }
}

}  // namespace
}  // namespace quolix
