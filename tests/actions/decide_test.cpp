/*
 * Puts requests through decide, which turns an action's name, its arguments, the sender's rights
 * and a language into one outcome, and through press_action, which also sends the Pulse and brings
 * the routing live. The outcomes are compared down to the exact sentence, since it tells which
 * check answered and so in what order the checks come. Tests of the arguments walk the real action
 * table or pass a small one of their own. Tests of the routing read counters on the state's
 * applier and set it to fail, so what was stored can be told apart from what is live.
 */
#include "actions/decide.hpp"

#include <gtest/gtest.h>

#include "actions/press.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using nlohmann::json;
using testing::run_task;
using testing::TestState;

// The body is taken by value and moved in, so callers can write it in braces on the spot. The
// actor stays empty; rights come only from the administrator flag.
ActionRequest request(json body, bool administrator, Language language = Language::english) {
    return ActionRequest{.request = std::move(body), .actor = "", .administrator = administrator, .language = language};
}

// The cases fix the order of the checks. Navigation is answered first, even with a two-line
// argument; then come the one-line check, the rights and last the name. So without rights
// trunk.add and trunk.fly get the same answer, and nobody learns from it which names exist.
// Navigation without rights gets a sentence but does not count as refused. The one-line check
// looks at texts only, takes \r for a line break as well as \n, and names "a" before "b" although
// b was sent first.
TEST(Decide, FrameRightsAndNames) {
    TestState t;
    struct Case {
        const char* name;
        json body;
        bool administrator;
        bool refused;
        std::string sentence;
    } cases[] = {
        {"navigation for an administrator", {{"action", "open"}}, true, false, ""},
        {"navigation for anybody else", {{"action", "calls.find"}}, false, false, "That is an administrator's to open."},
        {"navigation skips the one-line check", {{"action", "open"}, {"arguments", {{"a", "x\ny"}}}}, false, false,
         "That is an administrator's to open."},
        {"change refused without rights", {{"action", "trunk.add"}}, false, true, "That is an administrator's to change."},
        {"unknown name without rights", {{"action", "trunk.fly"}}, false, true, "That is an administrator's to change."},
        {"unknown name for an administrator", {{"action", "trunk.fly"}}, true, true, "Nothing here does trunk.fly."},
        {"a removal of a kind there is none of", {{"action", "extension.remove"}}, true, true,
         "Nothing here does extension.remove."},
        {"empty name", json::object(), true, true, "Nothing here does \"\"."},
        {"action that is not text", {{"action", 5}}, true, true, "Nothing here does \"\"."},
        {"Open with a capital is unknown", {{"action", "Open"}}, true, true, "Nothing here does Open."},
        {"first multi-line argument by name", {{"action", "trunk.add"}, {"arguments", {{"b", "x\ny"}, {"a", "x\ry"}}}},
         false, true, "a is one line, and this is more than one."},
        {"numbers and arrays pass the one-line check",
         {{"action", "trunk.fly"}, {"arguments", {{"n", 5}, {"l", json::array({"x\ny"})}}}}, true, true,
         "Nothing here does trunk.fly."},
        // Names that look like actions but are none are refused, never answered as done.
        {"a mistyped add", {{"action", "trunk.ad"}}, true, true, "Nothing here does trunk.ad."},
        {"a removal under another name", {{"action", "user.delete"}}, true, true, "Nothing here does user.delete."},
        {"a search that is no action", {{"action", "extension.find"}}, true, true,
         "Nothing here does extension.find."},
        {"a moving-over action needs the rights", {{"action", "move.plan"}}, false, true,
         "That is an administrator's to change."},
        {"an installation action needs the rights", {{"action", "mail.set"}}, false, true,
         "That is an administrator's to change."},
    };
    // The body is a coroutine, where an ASSERT does not compile because it holds a plain return.
    // The checks inside are EXPECTs for that reason and print the case's name, so one failure does
    // not hide the rest.
    run_task([&]() -> Task<> {
        for (const auto& c : cases) {
            auto outcome = co_await decide(*t.state, request(c.body, c.administrator));
            EXPECT_EQ(outcome.refused, c.refused) << c.name;
            EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        }
    });
}

// Every action refuses an argument it does not take before its code runs, naming it, whoever
// sends it; none answers a request it only partly read as done.
TEST(Decide, EveryActionRefusesAnArgumentItDoesNotTake) {
    TestState t;
    // A floor under the size of the table, since the loop below would pass without checking
    // anything if the table were empty.
    ASSERT_GE(action_table().size(), 77u);
    run_task([&]() -> Task<> {
        for (const auto& entry : action_table()) {
            const std::string& name = entry.first;
            // "colour" sorts before "key", and the first unknown name in byte order is the one
            // told. So the sentence is the same for actions that take a key and for those that do
            // not.
            auto outcome = co_await decide(
                *t.state, request({{"action", name}, {"arguments", {{"key", "204"}, {"colour", "red"}}}}, true));
            EXPECT_TRUE(outcome.refused) << name;
            EXPECT_EQ(outcome.sentence, name + " takes no colour, so nothing was changed.") << name;
        }
    });
}

// A value that is no JSON text would be read as left out, and the press answered as done with a
// default in its place (a group ringing 30 s for "group_seconds": 25, nobody for a JSON list of
// members): every action refuses it by name, whatever kind of JSON it is.
TEST(Decide, EveryActionRefusesAnArgumentThatIsNoText) {
    TestState t;
    // One value of each JSON kind other than text and null: whole number, fraction, switch, list
    // and object. Null is tried separately at the end, because it means left out.
    const json not_texts[] = {json(25), json(2.5), json(true), json::array({"200", "201"}), json::object()};
    run_task([&]() -> Task<> {
        for (const auto& [name, action] : action_table()) {
            for (std::string_view taken : action.takes) {
                std::string argument(taken);
                // A taken name ending in * stands for all names with that beginning, so the star
                // is replaced to get a name that can be sent: "thing_file_*" would become
                // "thing_file_1".
                if (argument.ends_with('*')) argument.back() = '1';
                for (const json& value : not_texts) {
                    // The argument is sent alone, without others the action may need, so this
                    // refusal has to come before any complaint about what is missing.
                    auto outcome = co_await decide(
                        *t.state, request({{"action", name}, {"arguments", {{argument, value}}}}, true));
                    EXPECT_TRUE(outcome.refused) << name << " " << argument << " " << value;
                    EXPECT_EQ(outcome.sentence, argument + " is a text, written in quotes, also when it holds a number, "
                                                           "a switch or a list. Nothing was changed.")
                        << name << " " << value;
                }
            }
        }
        // A JSON null is an argument left out, as it is everywhere else.
        auto left_out = co_await decide(*t.state, request({{"action", "group.add"},
                                                           {"arguments", {{"group_number", "606"}, {"group_label", nullptr}}}},
                                                          true));
        EXPECT_FALSE(left_out.refused) << left_out.sentence;
    });
    // Checks two things at once: the press with the null label was stored, and none of the many
    // refused group.add presses left a group behind.
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM ring_groups"), "1") << "only the group with a null label";
}

// A switch or choice given a word it does not know would be read as its default (a person who does
// not administer for "Yes", the last seven days of every call for "ALL"): each is refused, naming
// the words it takes. Left out, or empty, each keeps its own meaning.
TEST(Decide, AChoiceRefusesEveryWordItDoesNotTake) {
    // Words are matched exactly, so "Yes" and "yes " are refused though "yes" is taken. The words
    // field is the list as the sentence prints it, in that order.
    TestState t;
    struct Case {
        const char* action;
        const char* argument;
        std::vector<std::string> refused;
        std::string words;
        json others = json::object();  // what makes the press one that would otherwise be done
    } cases[] = {
        {"user.add", "user_admin", {"Yes", "true", "1", "maybe", "yes "}, "yes, no", {{"username", "zoe"}}},
        {"user.update", "user_admin", {"YES", "ja"}, "yes, no"},
        {"inbound.add", "inbound_new", {"true", "Yes"}, "yes, no"},
        {"installation.secure", "clear", {"true", "1"}, "yes, no"},
        {"group.member", "member_on", {"on", "1", "Yes"}, "yes, no"},
        {"queue.member", "agent_on", {"on", "true"}, "yes, no"},
        {"report.send", "calls_since", {"ALL", "yesterday", "week", "365"}, "today, 7, 30, all"},
        {"report.send", "calls_only", {"MISSED", "unanswered", "every"}, "all, answered, missed, abandoned, recorded"},
    };
    run_task([&]() -> Task<> {
        for (const auto& c : cases) {
            for (const std::string& word : c.refused) {
                // Starts from a fresh copy for each word, so a press carries one wrong word and
                // nothing left from the one before.
                json arguments = c.others;
                arguments[c.argument] = word;
                auto outcome =
                    co_await decide(*t.state, request({{"action", c.action}, {"arguments", arguments}}, true));
                EXPECT_TRUE(outcome.refused) << c.action << " " << c.argument << " " << word;
                EXPECT_EQ(outcome.sentence, std::string(c.argument) + " takes one of these words or nothing: " +
                                                c.words + ". Nothing was changed.")
                    << c.action << " " << word;
            }
        }
        // Only the sentence is translated. The argument's name and the words stay as they must be
        // sent, so "Ja" is refused in German too and the answer still offers yes and no. No
        // username is given, which shows that the word is judged first.
        auto german = co_await decide(
            *t.state, request({{"action", "user.add"}, {"arguments", {{"user_admin", "Ja"}}}}, true, Language::german));
        EXPECT_EQ(german.sentence, "user_admin nimmt eines dieser Wörter oder nichts: yes, no. Nichts wurde geändert.");
    });
    // The user.add presses for zoe lacked nothing but a right word, so a word wrongly read as its
    // default would show here as a stored person.
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM users"), "0") << "no person was made";
}

TEST(Decide, ArgumentsAreJudgedByWhatTheActionTakes) {
    TestState t;
    ActionTable table;
    // An entry holds the code to run, the names it takes, and names it refuses with a sentence of
    // their own. The code only says "Set.", so that answer proves the arguments were let through.
    table["thing.set"] = {[](ActionContext& c) -> Task<ActionOutcome> { co_return c.done("Set."); },
                          {"key", "thing_colour", "thing_file_*"},
                          {{"thing_secret", "The secret of {key} is set elsewhere."}}};
    // Some answers come from rules the table does not show. "area" passes though the entry does
    // not list it. "count" with the number 5 is refused as unknown and not as no text, so names
    // are judged before kinds. "thing_fil" is refused because the whole beginning "thing_file_"
    // must be there. The key " b " goes into the sentence without its spaces.
    struct Case {
        const char* name;
        json arguments;
        bool refused;
        std::string sentence;
    } cases[] = {
        {"what it takes", {{"key", "a"}, {"thing_colour", "red"}}, false, "Set."},
        {"no arguments at all", json::object(), false, "Set."},
        {"a name under a taken beginning", {{"thing_file_1", "x"}}, false, "Set."},
        {"the area a screen sends along", {{"area", "things"}}, false, "Set."},
        {"a name it does not take", {{"key", "a"}, {"secret", "s"}}, true, "thing.set takes no secret, so nothing was changed."},
        {"the first such name in byte order", {{"zebra", "1"}, {"apple", "2"}}, true,
         "thing.set takes no apple, so nothing was changed."},
        {"a name of another type is refused the same", {{"count", 5}}, true,
         "thing.set takes no count, so nothing was changed."},
        {"a name that is only the taken beginning's start", {{"thing_fil", "x"}}, true,
         "thing.set takes no thing_fil, so nothing was changed."},
        {"a name done elsewhere says where", {{"key", " b "}, {"thing_secret", "x"}}, true,
         "The secret of b is set elsewhere."},
    };
    run_task([&]() -> Task<> {
        for (const auto& c : cases) {
            // The table goes in as the third argument, so the names are looked up there and
            // thing.set need not exist among the real actions.
            auto outcome =
                co_await decide(*t.state, request({{"action", "thing.set"}, {"arguments", c.arguments}}, true), table);
            EXPECT_EQ(outcome.refused, c.refused) << c.name;
            EXPECT_EQ(outcome.sentence, c.sentence) << c.name;
        }
    });
}

TEST(Decide, SentencesAreGermanFromTheCatalogueWithValuesUntranslated) {
    TestState t;
    run_task([&]() -> Task<> {
        auto refused = co_await decide(*t.state, request({{"action", "trunk.add"}}, false, Language::german));
        // Comparing with translate alone would also pass if the catalogue gave the English text
        // back, so the next line makes sure the two differ.
        EXPECT_EQ(refused.sentence, translate(Language::german, "That is an administrator's to change."));
        EXPECT_NE(refused.sentence, "That is an administrator's to change.");
        auto unknown = co_await decide(*t.state, request({{"action", "done"}}, true, Language::german));
        EXPECT_NE(unknown.sentence.find("done"), std::string::npos) << "the name stays as sent: " << unknown.sentence;
    });
}

TEST(Press, PulseOncePerChangeAndNeverForNavigation) {
    TestState t;
    run_task([&]() -> Task<> {
        auto ex = co_await boost::asio::this_coro::executor;
        // The listener has to be there before the first press. It is asked only once, after all
        // the presses, so a Pulse from any of them would be found.
        auto listener = t.state->pulse->listen(ex);
        // What these presses answer is not looked at; they count only for not sending a Pulse.
        for (const char* name : {"open", "calls.find", "extensions.find", "x.find"}) {
            co_await press_action(*t.state, request({{"action", name}}, true));
        }
        auto refused = co_await press_action(*t.state, request({{"action", "trunk.add"}}, false));
        EXPECT_TRUE(refused.refused);
        auto unknown = co_await press_action(*t.state, request({{"action", "nope"}}, true));
        EXPECT_TRUE(unknown.refused) << "an action nobody carries is refused";
        EXPECT_FALSE(listener->try_take()) << "navigation, a refusal and an unknown action send no Pulse";
        EXPECT_EQ(t.applier->applies, 0) << "no routing action was pressed";
    });
}

// A table of stand-in actions that store nothing: one routing action, one trunk action, one
// action that applies the routing itself, and one other.
ActionTable stand_in_actions() {
    ActionTable table;
    // Fills {x} with "it", so each action that shares this answers "Done with it.", and whatever
    // press_action adds stands out behind it.
    auto done = [](ActionContext& c) -> Task<ActionOutcome> { co_return c.done("Done with {x}.", {{"x", "it"}}); };
    table["endpoint.add"] = {done, {}};
    table["trunk.toggle"] = {done, {}};
    table["user.remove"] = {done, {}};
    // The one entry that takes an argument, because the removal test sends a key and an action
    // refuses names it does not take.
    table["endpoint.remove"] = {done, {"key"}};
    // apply_routing gives back a reason when it fails and nothing when it succeeds, so a reason
    // present leads to "Stored, not live."
    table["holiday.add"] = {[](ActionContext& c) -> Task<ActionOutcome> {
                                auto why = co_await c.state.applier->apply_routing(c.state);
                                co_return c.done(why ? "Stored, not live." : "Stored and live.");
                            },
                            {}};
    return table;
}

// The presses share one applier and its counters add up, so their order matters: applies is 0
// after user.remove, 1 after the first endpoint.add, 2 after the failing one and 3 after
// holiday.add.
TEST(Press, AppliesTheRoutingAfterRoutingActionsAndSaysWhenItIsNotLive) {
    TestState t;
    const auto table = stand_in_actions();
    run_task([&]() -> Task<> {
        // An action that does not touch the routing counts as live, though nothing was applied for
        // it.
        auto plain = co_await press_action(*t.state, request({{"action", "user.remove"}}, true), table);
        EXPECT_EQ(t.applier->applies, 0);
        EXPECT_TRUE(plain.live);

        auto live = co_await press_action(*t.state, request({{"action", "endpoint.add"}}, true), table);
        EXPECT_EQ(t.applier->applies, 1);
        EXPECT_EQ(live.sentence, "Done with it.");
        EXPECT_TRUE(live.live);

        // The failure stays set until it is reset, so it also meets the apply inside holiday.add
        // further down.
        t.applier->apply_fails_with = "Asterisk did not answer";
        auto stored = co_await press_action(*t.state, request({{"action", "endpoint.add"}}, true), table);
        EXPECT_EQ(stored.sentence, "Done with it. It is stored, but Asterisk has not taken it up yet: Asterisk did not answer.");
        EXPECT_FALSE(stored.live);
        // A failed apply does not undo the action: the outcome is still done, and only the live
        // flag and the added sentence tell of the failure.
        EXPECT_FALSE(stored.refused);

        auto inside = co_await press_action(*t.state, request({{"action", "holiday.add"}}, true), table);
        EXPECT_EQ(t.applier->applies, 3) << "applied once, inside the action, not again by the wrapper";
        EXPECT_EQ(inside.sentence, "Stored, not live.");
        // The action's code sets no flag itself, so the failure of its own apply has to reach the
        // outcome by another way than the sentence.
        EXPECT_FALSE(inside.live) << "the routing-live flag of the apply inside";

        // Clearing the apply failure leaves the reload as the only thing that can go wrong, so the
        // sentence about the trunks can be checked alone.
        t.applier->apply_fails_with.reset();
        t.applier->reload_fails_with = "the manager refused";
        auto trunk = co_await press_action(*t.state, request({{"action", "trunk.toggle"}}, true), table);
        EXPECT_EQ(t.applier->reloads, 1);
        EXPECT_EQ(trunk.sentence,
                  "Done with it. It is stored, but no trunk is registering with its provider yet: the manager refused.");
        EXPECT_FALSE(trunk.live);

        // A removed extension's phone stops ringing once the routing without it is live, not before.
        const auto removal = request({{"action", "endpoint.remove"}, {"arguments", {{"key", " 203 "}}}}, true);
        t.applier->apply_fails_with = "Asterisk did not answer";
        EXPECT_FALSE((co_await press_action(*t.state, removal, table)).live);
        EXPECT_EQ(t.applier->rings_ended, std::vector<std::string>{});
        // The trunk reload is still set to fail here, yet the removal comes out live: removing an
        // extension does not hang on that reload.
        t.applier->apply_fails_with.reset();
        EXPECT_TRUE((co_await press_action(*t.state, removal, table)).live);
        EXPECT_EQ(t.applier->rings_ended, std::vector<std::string>{"203"});
    });
}

// Names must match whole, so even a space at the end makes "endpoint.add " no routing action.
TEST(Press, RoutingActionNames) {
    EXPECT_TRUE(is_routing_action("endpoint.add"));
    EXPECT_TRUE(is_routing_action("menu.choice"));
    EXPECT_FALSE(is_routing_action("user.remove"));
    EXPECT_FALSE(is_routing_action("holiday.add")) << "it applies the routing itself";
    EXPECT_FALSE(is_routing_action("endpoint.add "));
}

TEST(Press, ApiActionsRunAsAdministratorInEnglish) {
    TestState t;
    run_task([&]() -> Task<> {
        ::testing::internal::CaptureStdout();
        // The name is unknown on purpose. "Nothing here does trunk.fly." can be reached only with
        // an administrator's rights, since without them the refusal would be about the rights, and
        // its wording shows that the answer is in English.
        auto result = co_await apply_api_action(*t.state, "crm", "trunk.fly", {{"x", "y"}});
        // The log line is written for a refused press too, and gives the caller and the action but
        // not the arguments. Fetching the text also ends the capture.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "api       crm performed trunk.fly\n");
        EXPECT_TRUE(result.refused);
        EXPECT_EQ(result.sentence, "Nothing here does trunk.fly.");
    });
}

}  // namespace
}  // namespace quolix
