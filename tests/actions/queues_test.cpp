/*
 * Presses queue.add, queue.update and agent.pause and compares each answer with what was really
 * stored. An effect is read back in up to three places: the row in the database, the dial plan
 * rendered afresh from the rows, and the live state in memory. A pause goes to the row, the live
 * state and the manager, and the manager's own reports fold into the same live state. The tables
 * of cases run in order against one database, so a case starts from what the cases before it
 * stored. Tests that make a table refuse writes do so only after the writes they need.
 */
#include "actions/queues.hpp"

#include "actions/expect_checked.hpp"
#include "actions/numbered_fixture.hpp"
#include "asterisk/extensions_conf.hpp"
#include "asterisk/routing_data.hpp"
#include "core/live_status.hpp"
#include "support/dial_plan_walk.hpp"
#include "support/fake_manager.hpp"
#include "support/languages.hpp"
#include "support/told_pauses.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::merged;
using testing::expect_refused_by_database;
using testing::sentence;

using quolix::testing::en;
using quolix::testing::de;

// The template with its placeholder, not the finished sentence: it is also what translate is asked
// for, so a changed word here has to change in the action and in the German text too. An add that
// names an agent gets a different sentence.
constexpr const char* queue_created =
    "Queue {number} exists with nobody in it, so it stays out of the dial plan until somebody is. A queue that answers "
    "and holds a caller for nobody is worse than one that does not exist.";
// Belongs to queue.add alone. queue.update answers a bad strategy with a sentence of its own that
// starts with "Pick", so the two are not interchangeable.
constexpr const char* not_a_strategy =
    "That is not one of Asterisk's strategies: ringall, leastrecent, fewestcalls, random or rrmemory.";
// Shared by add and update. Both ends are allowed: 0 is a valid wait, 3600 is taken, and 3601 and
// -1 are refused.
constexpr const char* bad_wait = "The longest wait is a number of seconds up to 3600, or 0 for no limit.";
// Unlike the wait, 0 is refused here: a service level has no "no limit" value, so 1 is the
// smallest that is stored.
constexpr const char* bad_service = "The service level is a number of seconds, from 1 to 3600.";
constexpr const char* bad_every =
    "Every is a number of seconds from 10 to 3600. Less than that is a queue that never stops talking.";

// Adds readers for the places where a queue action shows. Tests compare these with fixed text
// instead of trusting the outcome, which could claim a change that was never stored.
class Queues : public testing::NumberedThings {
protected:
    // The stored columns of a queue, joined by "|".
    std::string queue(const std::string& number, const std::string& columns) {
        // concat_ws leaves out nulls together with their separator, while an empty text keeps its
        // place. "ringall|0|20||t|60" therefore says that the label is empty; a null label would
        // read "ringall|0|20|t|60" and fail the comparison. Booleans come out as t and f.
        return stored("SELECT concat_ws('|', " + columns + ") FROM call_queues WHERE number = '" + number + "'");
    }

    // Where a handset dialling `number` goes in the dial plan rendered from what is stored now.
    std::string dialled(const std::string& number) {
        // A new connection and a new rendering for every call, so the walk sees what is committed
        // at that moment and not a plan from before the press.
        pqxx::connection connection(t_.database.conninfo());
        const Result<asterisk::DialPlan> plan = asterisk::read_dial_plan(connection, {});
        // The error goes back as text, so a plan that cannot be read fails the caller's comparison
        // with its reason in the message.
        if (!plan) return "no dial plan: " + plan.error().text();
        return testing::DialPlanWalk(asterisk::render_extensions_conf(*plan)).dialled(number);
    }

    bool paused_live(const std::string& queue, const std::string& extension) {
        // Read from memory alone. That lets a test tell a pause which is stored but not shown from
        // one which is both.
        return t_.state->live->with(
            [&](LiveStatus& live) { return lookup_live_member(live, queue, extension).paused; });
    }

    // The manager reports a member's pause, as the event reader folds it in.
    void manager_reports_pause(const std::string& queue, const std::string& extension, bool paused) {
        // Builds the event by hand, so no manager has to run. The flag is the text "1" or "0", and
        // the agent goes by its bare extension in membername, the same key that paused_live looks
        // up.
        t_.state->live->with([&](LiveStatus& live) {
            update_live_status(live, {{"event", "QueueMemberPause"},
                                      {"queue", queue},
                                      {"membername", extension},
                                      {"paused", paused ? "1" : "0"}});
        });
    }
};

// The refused cases with two or more faults fix the order of the checks: strategy, wait, service
// level, then the number. For example number "3a" with service level 0 gets the service level
// sentence, although "3a" alone is refused for its letter. A new check put in between changes
// which fault a person hears about first.
TEST_F(Queues, AddChecksInOrderAndFillsTheDefaults) {
    // The order of these names is the order of the fields in the cases. " Sales ", " rrmemory ",
    // "+300" and "+1" read back as "rrmemory|300|1|Sales|t|60": blanks are cut off, the plus sign
    // is accepted, and the untouched columns show their defaults.
    const char* const stored_columns = "strategy, max_wait, service_seconds, label, is_active, announce_every";
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        // Null for a refused case, which then skips the look at the row. Refused cases can share
        // number 33 because none of them stores it.
        const char* added;  // the queue added, and its stored columns
        const char* columns;
        // Set just for the two queues with an agent. Queue 36 is rung; queue 37 has the same agent
        // but is switched off, so its caller hears a goodbye instead of finding no such number.
        const char* dialled = nullptr;  // where a handset dialling the added queue goes, where told
    } cases[] = {
        {"every optional value empty",
         {{"queue_number", "31"}, {"queue_strategy", " "}, {"queue_wait", ""}},
         false,
         sentence(en, queue_created, {{"number", "31"}}),
         "31",
         "ringall|0|20||t|60"},
        {"every value",
         {{"queue_number", "32"},
          {"queue_label", " Sales "},
          {"queue_strategy", " rrmemory "},
          {"queue_wait", "+300"},
          {"queue_service", "+1"}},
         false,
         sentence(en, queue_created, {{"number", "32"}}),
         "32",
         "rrmemory|300|1|Sales|t|60"},
        {"with an agent",
         {{"queue_number", "36"}, {"queue_agents", "22"}},
         false,
         "Queue 36 exists and is answered by 22.",
         "36",
         "ringall|0|20||t|60",
         "rings 36"},
        {"with an agent, switched off",
         {{"queue_number", "37"}, {"queue_agents", "22"}, {"queue_active", "no"}},
         false,
         "Queue 37 exists and is answered by 22. Queue 37 is switched off.",
         "37",
         "ringall|0|20||f|60",
         "closed: plays vm-goodbye"},
        {"RingAll with capitals",
         {{"queue_number", "33"}, {"queue_strategy", "RingAll"}},
         true,
         not_a_strategy,
         nullptr,
         nullptr},
        {"a wait below zero", {{"queue_number", "33"}, {"queue_wait", "-1"}}, true, bad_wait, nullptr, nullptr},
        {"a service level of 0", {{"queue_number", "33"}, {"queue_service", "0"}}, true, bad_service, nullptr, nullptr},
        {"a wait past an hour", {{"queue_number", "33"}, {"queue_wait", "3601"}}, true, bad_wait, nullptr, nullptr},
        {"the largest whole number as the wait", {{"queue_number", "33"}, {"queue_wait", "2147483647"}}, true, bad_wait,
         nullptr, nullptr},
        {"a service level past an hour", {{"queue_number", "33"}, {"queue_service", "3601"}}, true, bad_service, nullptr,
         nullptr},
        {"the strategy before the wait",
         {{"queue_number", "3"}, {"queue_strategy", "any"}, {"queue_wait", "x"}},
         true,
         not_a_strategy,
         nullptr,
         nullptr},
        {"the wait before the service level",
         {{"queue_number", "3"}, {"queue_wait", "x"}, {"queue_service", "0"}},
         true,
         bad_wait,
         nullptr,
         nullptr},
        {"the service level before the number",
         {{"queue_number", "3a"}, {"queue_service", "0"}},
         true,
         bad_service,
         nullptr,
         nullptr},
        {"a letter in the number",
         {{"queue_number", "3a"}},
         true,
         "A queue is dialled, so its number is digits.",
         nullptr,
         nullptr},
        {"one digit",
         {{"queue_number", "3"}},
         true,
         sentence(en,
                  "{number} is one digit. What is dialled in the building is routed by the pattern _X., which needs "
                  "two, so no phone here could ring it. Give it two digits or more.",
                  {{"number", "3"}}),
         nullptr,
         nullptr},
        {"a group's number",
         {{"queue_number", "20"}},
         true,
         "20 is already a ring group. Two things on one number is a phone system where one of them silently never "
         "rings.",
         nullptr,
         nullptr},
    };
    // All cases run in one database, so a number that one case stores is taken for those after it.
    // Every successful case needs a number of its own.
    for (const auto& c : cases) {
        auto outcome = press("queue.add", c.arguments);
        // The sentence is printed on a mismatch because it names the check that refused, which the
        // flag alone does not tell.
        EXPECT_EQ(outcome.refused, c.refused) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        if (c.added) EXPECT_EQ(queue(c.added, stored_columns), c.columns) << c.name;
        if (c.dialled) EXPECT_EQ(dialled(c.added), c.dialled) << c.name;
    }
    // Four cases add a queue (31, 32, 36 and 37) and one queue was there before, which makes 5. A
    // refused case that stored its row anyway would raise the count.
    EXPECT_EQ(stored("SELECT count(*) FROM call_queues"), "5");

    auto german = press("queue.add", {{"queue_number", "34"}}, de);
    EXPECT_EQ(german.sentence, sentence(de, queue_created, {{"number", "34"}}));
    // The comparison above would also hold if both sides came out in English. This one proves that
    // a German text exists.
    EXPECT_NE(translate(de, queue_created), queue_created);

    refuse_writes_to("call_queues");
    // Number 35 is free and every value is valid, so nothing but the write can fail here.
    auto failed = press("queue.add", {{"queue_number", "35"}});
    EXPECT_TRUE(failed.refused);
    // Sets a failing database apart from a refused value: both are refused, but trying again later
    // makes sense for this one only.
    EXPECT_TRUE(failed.unavailable);
    EXPECT_EQ(failed.sentence, "The database failed, so nothing was stored. Try again in a moment.")
        << "neither taken nor the database's own text";
}

// Strategy and wait must be sent with a real value each time. The other fields know three states:
// left out keeps what is stored, sent empty goes back to the default, and sent with a value
// replaces it. Mixing up the first two would wipe settings whenever a caller sends only part of
// the form.
TEST_F(Queues, UpdateWritesEveryColumnAndRefusesEachValueItCannotTake) {
    // One field of the form fills two columns here: queue_announce gives announce_position and
    // announce_holdtime. "both" is stored as t|t, "position" as t|f, "holdtime" as f|t, and "no"
    // as f|f.
    const char* const columns =
        "label, strategy, max_wait, record_calls, announce_position, announce_holdtime, announce_every, "
        "offer_callback, service_seconds";
    // The base that merged varies, one or a few fields at a time. As every field in it is valid, a
    // refusal can come only from the fields a case replaces.
    const json valid = {
        {"key", "30"},         {"queue_label", " Support "}, {"queue_strategy", "fewestcalls"}, {"queue_wait", "120"},
        {"recording", "none"}, {"queue_announce", "both"},   {"queue_callback", "yes"},         {"queue_service", "30"},
        {"queue_every", "+15"}};
    const char* const changed = "Queue 30 is changed.";
    struct Case {
        const char* name;
        json arguments;
        std::string want;
        // Null marks a refused case; the loop takes both the expected flag and the expected row
        // from that, so there is no separate field for it.
        const char* columns;  // stored after a change
    } cases[] = {
        {"every value", valid, changed, "Support|fewestcalls|120|none|t|t|15|t|30"},
        {"optional values left out stay as stored",
         {{"key", "30"}, {"queue_strategy", "ringall"}, {"queue_wait", "0"}},
         changed,
         "Support|ringall|0|none|t|t|15|t|30"},
        {"optional values named empty take their defaults",
         {{"key", "30"},
          {"queue_label", ""},
          {"queue_strategy", "ringall"},
          {"queue_wait", "0"},
          {"recording", ""},
          {"queue_announce", ""},
          {"queue_callback", ""},
          {"queue_service", ""},
          {"queue_every", ""}},
         changed,
         "|ringall|0||f|f|60|f|20"},
        {"every value again", valid, changed, "Support|fewestcalls|120|none|t|t|15|t|30"},
        {"hold time alone, no call back", merged(valid, {{"queue_announce", "holdtime"}, {"queue_callback", "no"}}),
         changed, "Support|fewestcalls|120|none|f|t|15|f|30"},
        {"position alone, an empty call back", merged(valid, {{"queue_announce", "position"}, {"queue_callback", ""}}),
         changed, "Support|fewestcalls|120|none|t|f|15|f|30"},
        {"an interval of 10", merged(valid, {{"queue_every", "10"}, {"queue_announce", "no"}}), changed,
         "Support|fewestcalls|120|none|f|f|10|t|30"},
        {"RingAll with capitals", merged(valid, {{"queue_strategy", "RingAll"}}), "Pick how the queue picks who rings: ringall, leastrecent, fewestcalls, random or rrmemory.",
         nullptr},
        {"an empty strategy", merged(valid, {{"queue_strategy", ""}}), "Pick how the queue picks who rings: ringall, leastrecent, fewestcalls, random or rrmemory.", nullptr},
        {"an empty wait", merged(valid, {{"queue_wait", ""}}), bad_wait, nullptr},
        {"a recording written All", merged(valid, {{"recording", "All"}}),
         "Pick whether calls through this queue are recorded: all, none or empty.", nullptr},
        {"position after a blank", merged(valid, {{"queue_announce", " position"}}),
         "Pick what a waiting caller is told: no, position, holdtime or both.", nullptr},
        {"Both with a capital", merged(valid, {{"queue_announce", "Both"}}), "Pick what a waiting caller is told: no, position, holdtime or both.",
         nullptr},
        {"yes followed by a blank", merged(valid, {{"queue_callback", "yes "}}),
         "Pick whether a waiting caller may press 1 and be called back: yes or no.", nullptr},
        {"Yes with a capital", merged(valid, {{"queue_callback", "Yes"}}),
         "Pick whether a waiting caller may press 1 and be called back: yes or no.", nullptr},
        {"a service level of 0", merged(valid, {{"queue_service", "0"}}), bad_service, nullptr},
        {"an interval of 9", merged(valid, {{"queue_every", "9"}}), bad_every, nullptr},
        {"an interval past an hour", merged(valid, {{"queue_every", "3601"}}), bad_every, nullptr},
        {"a wait past an hour", merged(valid, {{"queue_wait", "3601"}}), bad_wait, nullptr},
        {"a service level past an hour", merged(valid, {{"queue_service", "2147483647"}}), bad_service, nullptr},
        {"an hour at most", merged(valid, {{"queue_wait", "3600"}, {"queue_every", "3600"}, {"queue_service", "3600"}}),
         changed, "Support|fewestcalls|3600|none|t|t|3600|t|3600"},
        {"the first fault is named", merged(valid, {{"queue_wait", "-1"}, {"queue_every", "9"}}), bad_wait, nullptr},
        {"a key that names no queue", merged(valid, {{"key", "99"}}), "There is no queue 99.", nullptr},
    };
    // The order of the first cases matters. The second leaves out the optional fields and expects
    // Support, none, t, t, 15, t and 30, which are there only because the first stored them. The
    // third empties them, and the fourth fills them again.
    for (const auto& c : cases) {
        // Read before the press, because the row a refusal has to leave alone is whatever the
        // previous cases made of it.
        const auto before = queue("30", columns);
        auto outcome = press("queue.update", c.arguments);
        EXPECT_EQ(outcome.refused, c.columns == nullptr) << c.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, c.want) << c.name;
        // A refusal is held against the earlier row in full, so a change that wrote some columns
        // before it met the bad one would show. The case with key 99 checks in the same way that
        // queue 30 was not changed in its place.
        EXPECT_EQ(queue("30", columns), c.columns ? c.columns : before) << c.name;
    }
    refuse_writes_to("call_queues");
    // These values were stored without trouble above, so the refusal can come from the database
    // only.
    expect_refused_by_database(press("queue.update", valid), "Could not change queue 30: ", "a failed update");
}

// Walks one agent through pausing, toggling and refusals. Without a paused word, or with an empty
// one, the action toggles what is stored; "yes" and "no" set it outright. A reason is kept only
// together with a pause, so an agent who takes calls again has an empty one.
TEST_F(Queues, AnAgentsPauseIsStoredAndShowsLiveAtOnce) {
    testing::FakeManager asterisk;
    asterisk.on("QueuePause", testing::FakeManager::success());
    // Points the action at the fake manager, which accepts every pause, so the sentences here
    // carry no note that Asterisk was not told.
    t_.state->ami = {asterisk.address(), asterisk.username(), asterisk.secret()};
    // A second agent in the same queue, left alone by the steps. An update that matched the queue
    // but not the extension would pause this one as well.
    t_.database.execute("INSERT INTO call_queue_members (queue_number, extension) VALUES ('30', '22')");
    const char* const is_paused = "{extension} is paused in queue {queue}.";
    const char* const is_paused_why = "{extension} is paused in queue {queue}: {why}";
    const char* const takes_calls = "{extension} takes calls from queue {queue} again.";
    // Steps in order on agent 30/21, which starts taking calls.
    struct Step {
        // The agent is split at the first slash and nothing is trimmed: "30/21/4" asks for agent
        // "21/4" in queue 30, and " 30/21" looks in the queue " 30", which is why that answer has
        // two blanks in a row.
        const char* name;
        json arguments;
        bool refused;
        std::string want;
        // For a refused step this repeats the row of the step before it, so a refusal that wrote
        // something would be noticed.
        const char* row;  // paused and reason as stored afterwards
    } steps[] = {
        {"paused with a reason",
         {{"agent", "30/21"}, {"paused", " yes "}, {"pause_reason", " lunch "}},
         false,
         "21 is paused in queue 30: lunch",
         "t|lunch"},
        {"a toggle of a paused agent empties its reason",
         {{"agent", "30/21"}, {"pause_reason", "ignored"}},
         false,
         "21 takes calls from queue 30 again.",
         "f|"},
        {"a toggle of an agent taking calls pauses it",
         {{"agent", "30/21"}, {"paused", ""}, {"pause_reason", "meeting"}},
         false,
         "21 is paused in queue 30: meeting",
         "t|meeting"},
        {"no keeps no reason",
         {{"agent", "30/21"}, {"paused", "no"}, {"pause_reason", "back"}},
         false,
         "21 takes calls from queue 30 again.",
         "f|"},
        {"no again stays unpaused",
         {{"agent", "30/21"}, {"paused", "no"}},
         false,
         "21 takes calls from queue 30 again.",
         "f|"},
        {"yes without a reason has no colon",
         {{"agent", "30/21"}, {"paused", "yes"}},
         false,
         "21 is paused in queue 30.",
         "t|"},
        {"no slash", {{"agent", "3021"}, {"paused", "no"}}, true, "A queue and an extension.", "t|"},
        {"a paused word it does not know",
         {{"agent", "30/21"}, {"paused", "Yes"}},
         true,
         "Paused or not: yes or no.",
         "t|"},
        {"the slash comes before the paused word",
         {{"agent", "3021"}, {"paused", "maybe"}},
         true,
         "A queue and an extension.",
         "t|"},
        {"split at the first slash", {{"agent", "30/21/4"}, {"paused", "no"}}, true, "21/4 is not in queue 30.", "t|"},
        {"the agent is taken as sent", {{"agent", " 30/21"}, {"paused", "no"}}, true, "21 is not in queue  30.", "t|"},
        {"no agent", {{"paused", "no"}}, true, "A queue and an extension.", "t|"},
    };
    // A toggle depends on the row it finds, so these steps cannot be reordered or run singly. The
    // second one unpauses only because the first one paused.
    for (const auto& s : steps) {
        auto outcome = press("agent.pause", s.arguments);
        EXPECT_EQ(outcome.refused, s.refused) << s.name << ": " << outcome.sentence;
        EXPECT_EQ(outcome.sentence, s.want) << s.name;
        const std::string row = s.row;
        // The expected "t|" also proves that a missing reason is stored as empty text: concat_ws
        // would drop a null along with the bar and give "t".
        EXPECT_EQ(stored("SELECT concat_ws('|', paused, pause_reason) FROM call_queue_members "
                         "WHERE queue_number = '30' AND extension = '21'"),
                  row)
            << s.name;
        // The first character of the row is the paused flag, so one expected value serves both the
        // database and the live state.
        EXPECT_EQ(paused_live("30", "21"), row.front() == 't') << s.name << ": the live state follows the row";
    }
    // Counted before the press for agent 22 below, which would add an entry. Six steps go through
    // and all concern 30/21, hence one entry; the wrong agents of the refused steps must not
    // appear.
    auto live_entries = t_.state->live->with([](LiveStatus& live) { return live.members.size(); });
    EXPECT_EQ(live_entries, 1u) << "refusals make no live entries";
    EXPECT_EQ(stored("SELECT paused FROM call_queue_members WHERE extension = '22'"), "f") << "one agent only";

    auto german = press("agent.pause", {{"agent", "30/22"}, {"paused", "yes"}, {"pause_reason", "Pause"}}, de);
    // The reason goes into the German sentence as it was typed; only the words around it are
    // translated.
    EXPECT_EQ(german.sentence, sentence(de, is_paused_why, {{"extension", "22"}, {"queue", "30"}, {"why", "Pause"}}));
    EXPECT_NE(translate(de, is_paused), is_paused);
    EXPECT_NE(translate(de, takes_calls), takes_calls);
}

// Asterisk reads a pause reason from the database only when some agent had one as its queue module
// loaded, and keeps an earlier reason otherwise: every stored pause is told over the manager.
TEST_F(Queues, APauseIsToldToAsteriskWithItsReasonUnlessTheAgentSignedOut) {
    // Records what the action sends, so the test can compare the messages themselves and not just
    // the stored rows.
    testing::FakeManager peer;
    peer.on("QueuePause", testing::FakeManager::success());
    t_.state->ami = {peer.address(), peer.username(), peer.secret()};
    t_.database.execute(
        "INSERT INTO call_queue_members (queue_number, extension, signed_in) VALUES ('30', '22', false)");
    // Reads everything told so far, one text for each pause: queue, interface, flag, reason. The
    // manager knows the agent as PJSIP/21, while the database and the live state use 21.
    auto told = [&] { return testing::told_pauses(peer); };

    // The semicolon and the caret have meanings of their own in Asterisk's configuration and dial
    // plan. In a manager message they have to arrive unchanged.
    EXPECT_FALSE(press("agent.pause", {{"agent", "30/21"}, {"paused", "yes"}, {"pause_reason", "lunch; then ^tea"}})
                     .refused);
    EXPECT_FALSE(press("agent.pause", {{"agent", "30/21"}, {"paused", "no"}}).refused);
    EXPECT_FALSE(press("agent.pause", {{"agent", "30/22"}, {"paused", "yes"}, {"pause_reason", "away"}}).refused)
        << "a signed-out agent is paused in the database alone";
    // Three presses but two messages, as agent 22 is signed out. The second text ends in a blank
    // because the place of the reason follows it and is empty.
    EXPECT_EQ(told(), (std::vector<std::string>{"30 PJSIP/21 true lunch; then ^tea", "30 PJSIP/21 false "}))
        << "the reason as stored; none when taking calls again, so Asterisk drops the old one";

    // From here on the same peer turns every pause down, which separates "stored" from "told".
    peer.on("QueuePause", testing::FakeManager::error("Interface not found"));
    ::testing::internal::CaptureStderr();
    auto refused_by_asterisk = press("agent.pause", {{"agent", "30/21"}, {"paused", "yes"}});
    // Compared in full, and captured only around this one press, so a second warning or a changed
    // text would fail. The log names the agent and carries the manager's own message.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING   agent 30/21 is stored, Asterisk was not told: asterisk did not pause the agent: Message: "
              "Interface not found\n");
    EXPECT_FALSE(refused_by_asterisk.refused) << "the pause is stored and reaches Asterisk through the database";
    EXPECT_EQ(stored("SELECT paused FROM call_queue_members WHERE queue_number = '30' AND extension = '21'"), "t");
    // Stored but not live: the answer says so, as every write that Asterisk did not take does.
    EXPECT_FALSE(refused_by_asterisk.live);
    // Three parts are joined here: what was done, the note that it is only stored, and the
    // manager's text, closed with a full stop.
    EXPECT_EQ(refused_by_asterisk.sentence,
              "21 is paused in queue 30. It is stored, but Asterisk's queue does not know it yet: asterisk did not pause "
              "the agent: Message: Interface not found.");
    // The opening keeps the first part alone, for a caller that wants what was done without the
    // note about Asterisk.
    EXPECT_EQ(refused_by_asterisk.opening, "21 is paused in queue 30.");
    // A done sentence that ends in the reason it quotes still ends before the next one begins.
    ::testing::internal::CaptureStderr();
    // The reason "test" ends without a full stop, so one has to be put in before "It is stored".
    // The warning is captured again just to keep it out of the test's output.
    auto with_reason = press("agent.pause", {{"agent", "30/21"}, {"paused", "yes"}, {"pause_reason", "test"}});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(with_reason.sentence,
              "21 is paused in queue 30: test. It is stored, but Asterisk's queue does not know it yet: asterisk did not "
              "pause the agent: Message: Interface not found.");

    peer.on("QueuePause", testing::FakeManager::success());
    // With the peer accepting again the next pause is live at once and its sentence has no note:
    // an earlier failure is not remembered.
    auto told_now = press("agent.pause", {{"agent", "30/21"}, {"paused", "no"}});
    EXPECT_TRUE(told_now.live);
    EXPECT_EQ(told_now.sentence, "21 takes calls from queue 30 again.");
    auto signed_out = press("agent.pause", {{"agent", "30/22"}, {"paused", "no"}});
    EXPECT_TRUE(signed_out.live) << "a signed-out agent has nothing to tell Asterisk";
}

// Two writers share one entry in the live state: the action, and the events of the manager.
// Neither has priority, so the entry shows whichever wrote last.
TEST_F(Queues, ThePauseAndTheManagersReportsShareTheLiveStateAndTheLastWins) {
    manager_reports_pause("30", "21", true);
    // An assertion that stops the test, because the unpausing below would prove nothing if the
    // entry had not been paused first.
    ASSERT_TRUE(paused_live("30", "21"));

    press("agent.pause", {{"agent", "30/21"}, {"paused", "no"}});
    EXPECT_FALSE(paused_live("30", "21")) << "the pause shows before the manager says anything";

    manager_reports_pause("30", "21", true);
    EXPECT_TRUE(paused_live("30", "21")) << "a later report wins";

    // A refused pause leaves the live state as the manager left it.
    refuse_writes_to("call_queue_members");
    // Asks for the opposite of what the live state shows. If the action changed the live state
    // before the row was stored, the entry would flip here in spite of the refusal.
    auto failed = press("agent.pause", {{"agent", "30/21"}, {"paused", "no"}});
    expect_refused_by_database(failed, "Could not change 21: ", "a failed pause");
    EXPECT_TRUE(paused_live("30", "21"));
    // The row and the live state differ on purpose: the earlier press stored "no", and the
    // manager's later report reached the live state alone.
    EXPECT_EQ(stored("SELECT paused FROM call_queue_members WHERE extension = '21'"), "f");

    // The dial plan's agent route reaches the live state through the same door.
    note_agent_pause(*t_.state, "31", "23", true);
    EXPECT_TRUE(paused_live("31", "23")) << "an entry the manager never reported is made";
}

}  // namespace
}  // namespace quolix
