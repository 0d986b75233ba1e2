/*
 * Tests how a write to an extension turns into actions and how the outcome is answered, at two
 * levels. The `ExtensionBodyAsActions` tests call `apply_extension_body` directly on a scripted
 * backend, which supplies snapshots and outcomes and records the runs and reads, so they can pin
 * exact arguments. The `ExtensionWrites` tests send requests to a served API and compare the reply
 * with the rows in its database and the applier's count. Both follow one path: look the extension
 * up, run the action, then read it back for the result, with a refusal or a failed apply cutting
 * that path short.
 */
#include "api/extension_writes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/scripted_backend.hpp"
#include "api/served_api.hpp"
#include "support/run_task.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using testing::RunAction;
using testing::ScriptedBackend;
using web::testing::Reply;

// Its name is what the recorded runs must show as `caller`.
const web::Plugin extension_crm{.name = "crm", .scopes = {"act"}};

// Extension 201 as stored: every descriptive field set, woken before it rings.
Snapshot with_anna() {
    Snapshot snapshot;
    snapshot.endpoints.push_back({.extension = "201",
                                  .display_name = "Anna",
                                  .wake_driver = "ruvato-gateway",
                                  .record_calls = "all",
                                  .mail = "anna@example.org",
                                  .outbound_caller = "0301111"});
    return snapshot;
}

// endpoint.update for 201 as the API sends it: the fields the body gives, the rest kept as stored
// by the action itself.
ActionArguments anna_update(ActionArguments given) {
    // The key is the extension from the path, so it is expected in each update whatever the body
    // holds: a body with only a mail gives `mail` and `key`.
    given["key"] = "201";
    return given;
}

// What one direct call left behind. Either `written` or `halt` is set, never both, and `runs`
// holds the actions in either case.
struct Applied {
    std::optional<ExtensionWritten> written;
    std::optional<Halt> halt;
    std::vector<RunAction> runs;
};

// Applies a body to the stored 201. The single scripted snapshot has to serve the read before the
// update and the one after it, so a result shows the stored values and not the ones just sent.
// Check the effect of a body through `runs`. With no outcomes given, an update is expected to
// succeed.
Applied apply_to_anna(const ExtensionBody& body, std::vector<PressResult> outcomes = {}) {
    ScriptedBackend backend;
    backend.snapshots = {with_anna()};
    backend.outcomes.assign(outcomes.begin(), outcomes.end());
    Applied applied;
    // The coroutine writes to these locals by reference, so it has to be finished before `runs` is
    // copied below.
    quolix::testing::run_task([&]() -> Task<> {
        LiveFlag live;
        OrHalt<ExtensionWritten> got = co_await apply_extension_body(body, backend, extension_crm, "201", live);
        if (got) applied.written = got.value();
        else applied.halt = got.halt();
    });
    applied.runs = backend.runs;
    return applied;
}

// A field left out of the body must be missing from the arguments, while a field given as empty
// must be sent as empty; mixing the two up would wipe stored values or make them impossible to
// clear. `woken` is sent as the text "yes" or "no" under `endpoint_woken`, and `caller` under
// `endpoint_caller`.
TEST(ExtensionBodyAsActions, EachBodySendsTheArgumentsItShould) {
    struct Case {
        const char* name;
        ExtensionBody body;
        std::vector<RunAction> want;
    };
    // Each `want` is the complete list of runs, so an empty one asserts that no action ran at all.
    // A body with only `extension` counts as empty in that sense.
    const std::vector<Case> cases = {
        {.name = "only mail: nothing else is named",
         .body = {.mail = "new@example.org"},
         .want = {{.caller = "crm", .action = "endpoint.update", .arguments = anna_update({{"mail", "new@example.org"}})}}},
        {.name = "an empty mail is a value, not the current one",
         .body = {.mail = ""},
         .want = {{.caller = "crm", .action = "endpoint.update", .arguments = anna_update({{"mail", ""}})}}},
        {.name = "the wake-up setting goes with the update, for it to judge in its transaction",
         .body = {.caller = "0302222", .woken = true},
         .want = {{.caller = "crm",
                   .action = "endpoint.update",
                   .arguments = anna_update({{"endpoint_caller", "0302222"}, {"endpoint_woken", "yes"}})}}},
        {.name = "another wake-up setting alone is the update's alone",
         .body = {.woken = false},
         .want = {{.caller = "crm", .action = "endpoint.update", .arguments = anna_update({{"endpoint_woken", "no"}})}}},
        {.name = "the body's extension is not read",
         .body = {.extension = "299"},
         .want = {}},
        {.name = "an empty body runs nothing", .body = {}, .want = {}},
    };
    for (const Case& c : cases) {
        const Applied applied = apply_to_anna(c.body);
        EXPECT_EQ(applied.runs, c.want) << c.name;
        // Stops at the first case without a result, because the next line dereferences the
        // optional.
        ASSERT_TRUE(applied.written) << c.name;
        EXPECT_EQ(applied.written->result.extension, "201") << c.name;
    }
}

// The refusal's sentence is passed on unchanged with status 422. Both fields travel in one
// endpoint.update, so the refused mail also holds back the switch; two separate actions could have
// stored one of them.
TEST(ExtensionBodyAsActions, ARefusedUpdateIsAnsweredWithItsRefusalAndReadsNothingBack) {
    ScriptedBackend backend;
    backend.snapshots = {with_anna()};
    backend.outcomes = {testing::refused_saying("x is not a mail address.")};
    std::optional<Halt> halt;
    quolix::testing::run_task([&]() -> Task<> {
        LiveFlag live;
        OrHalt<ExtensionWritten> got = co_await apply_extension_body({.mail = "x", .woken = false}, backend, extension_crm, "201", live);
        if (!got) halt = got.halt();
    });
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->status, 422u);
    EXPECT_EQ(halt->sentence, "x is not a mail address.");
    ASSERT_EQ(backend.runs.size(), 1u);
    EXPECT_EQ(backend.runs[0].arguments, anna_update({{"mail", "x"}, {"endpoint_woken", "no"}}))
        << "the switch goes with the refused update, so it is not stored either";
    // The one read is the look-up that comes before the update.
    EXPECT_EQ(backend.reads, 1) << "nothing is read back after a refusal";
}

TEST(ExtensionBodyAsActions, AnExtensionGoneOnTheSecondReadIsNotFoundAfterTheSentences) {
    ScriptedBackend backend;
    // The first read finds 201, so the update runs; the second finds nothing, as if the extension
    // had been removed in between.
    backend.snapshots = {with_anna(), Snapshot{}};
    backend.outcomes = {testing::done_saying("Extension 201 is called Anna now.")};
    std::optional<Halt> halt;
    quolix::testing::run_task([&]() -> Task<> {
        LiveFlag live;
        OrHalt<ExtensionWritten> got =
            co_await apply_extension_body({.recording = "none"}, backend, extension_crm, "201", live);
        if (!got) halt = got.halt();
    });
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->status, 404u);
    // The action's own sentence comes first, then the reason for the 404, so the caller still
    // learns that the change was made before the extension vanished.
    EXPECT_EQ(halt->sentence, "Extension 201 is called Anna now. There is no extension called 201.");
}

struct ExtensionWrites : testing::ServedApi {
    std::string stored(const std::string& column, const std::string& extension = "201") {
        // The cast to text lets one helper read columns of other types too. Both arguments become
        // part of the SQL text, so pass plain literals.
        return t.database.first_text("SELECT " + column + "::text FROM endpoints WHERE extension = '" + extension +
                                     "'");
    }
};

const std::string password_sentence_start = "Extension 201 exists and can register now. Its password is ";

// The sentence of endpoint.add for extension 201, with the password as stored.
std::string added_sentence(const std::string& secret) {
    // The request names no password, so the tests read the stored one after the create and build
    // the expected sentence around it.
    return password_sentence_start + secret + " — this is the only time it is shown.";
}

TEST_F(ExtensionWrites, ACreateStoresTheExtensionThatAReadShows) {
    const Reply created = send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201","display_name":"Anna"})");
    EXPECT_EQ(created.status, 201u);
    const std::string secret = stored("secret");
    // The whole body is compared as text, which fixes the key order and shows that unset fields
    // are sent as empty strings instead of being left out. An extension created without `woken` is
    // woken.
    EXPECT_EQ(created.body, R"({"said":")" + added_sentence(secret) +
                                R"(","result":{"extension":"201","display_name":"Anna","registered":false,)"
                                R"("woken":true,"recording":"","mail":"","caller":""}})");
    EXPECT_EQ(t.applier->applies, 1) << "the name went with endpoint.add: no endpoint.update ran";

    const Reply read = ask("GET", "/api/v1/extensions/201", "read");
    EXPECT_EQ(read.status, 200u);
    EXPECT_EQ(Json::parse(read.body).at("display_name"), "Anna");
    // An empty stored password would fail here as well, since searching for an empty string finds
    // it at position 0.
    EXPECT_EQ(read.body.find(secret), std::string::npos) << "the password is shown once";
}

TEST_F(ExtensionWrites, ACreateWithMoreThanANameJoinsTheSentencesAfterThePassword) {
    const Reply created = send_json("POST", "/api/v1/extensions", "act",
                                    R"({"extension":"201","display_name":"Anna","mail":"anna@example.org",)"
                                    R"("woken":false})");
    EXPECT_EQ(created.status, 201u);
    const Json body = Json::parse(created.body);
    // The sentences are joined by one space with the password first. Of the additional fields only
    // the wake-up switch is spoken of; the mail shows up in the result alone.
    EXPECT_EQ(body.at("said"), added_sentence(stored("secret")) +
                                   " 201 is no longer woken. That is now a decision, not a gap.")
        << "the rest of a create is not spoken of as a change";
    EXPECT_EQ(body.at("result").at("mail"), "anna@example.org");
    EXPECT_EQ(body.at("result").at("display_name"), "Anna") << "the stored name is sent alongside";
    EXPECT_EQ(body.at("result").at("woken"), false);
}

TEST_F(ExtensionWrites, ARefusedCreateStoresNothingAndShowsNoPassword) {
    const Reply refused =
        send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201","mail":"not-a-mail","woken":false})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"not-a-mail is not a mail address.","refused":true})")
        << "no password is shown for an extension that was not made";
    // The mail is what is refused, yet the extension itself must not remain either: a create goes
    // in whole or not at all.
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM endpoints"), "0");

    // The same number can be used after the refusal, so the failed attempt has not taken it.
    ASSERT_EQ(send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201","mail":"a@example.org"})").status,
              201u);
    EXPECT_EQ(stored("mail"), "a@example.org");
    const Reply taken = send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201"})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(taken.body.find("password"), std::string::npos);
    // A number where a string is expected makes the body malformed, which is 400, while a
    // well-formed body with an unacceptable value gets 422.
    EXPECT_EQ(send_json("POST", "/api/v1/extensions", "act", R"({"extension":201})").status, 400u);
}

TEST_F(ExtensionWrites, AnUpdateChangesWhatItGivesAndTheNumberStays) {
    ASSERT_EQ(send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201","display_name":"Anna"})").status,
              201u);
    // The create above has already counted as an apply, so the empty update is compared with this
    // value and not with zero.
    const int applies = t.applier->applies;
    const Reply nothing = send_json("PUT", "/api/v1/extensions/201", "act", "{}");
    EXPECT_EQ(nothing.status, 200u);
    EXPECT_EQ(Json::parse(nothing.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(t.applier->applies, applies) << "no action ran";

    // The body may repeat the extension as long as it matches the path. The name is left out and
    // must survive the update, which the stored column confirms.
    const Reply updated =
        send_json("PUT", "/api/v1/extensions/201", "act", R"({"extension":"201","recording":"all","caller":"0301234"})");
    EXPECT_EQ(updated.status, 200u);
    const Json body = Json::parse(updated.body);
    EXPECT_EQ(body.at("said"), "Extension 201 is changed.") << "no name was given, so none is spoken of";
    EXPECT_EQ(body.at("result").at("extension"), "201");
    EXPECT_EQ(body.at("result").at("recording"), "all");
    EXPECT_EQ(body.at("result").at("caller"), "0301234");
    EXPECT_EQ(stored("display_name"), "Anna");
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM endpoints WHERE extension = '299'"), "0");
}

TEST_F(ExtensionWrites, AnUpdateOfNoSuchExtensionIsNotFoundBeforeAnyAction) {
    const Reply missing = send_json("PUT", "/api/v1/extensions/999", "act", R"({"mail":"a@example.org"})");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no extension called 999.","refused":true})");
    EXPECT_EQ(t.applier->applies, 0);
    // Extension 999 is missing in both requests, so the status tells which check comes first: a
    // string for `woken` gives 400 and never reaches the 404.
    EXPECT_EQ(send_json("PUT", "/api/v1/extensions/999", "act", R"({"woken":"no"})").status, 400u)
        << "the body is read before the look-up";
}

// The applier fails only after the data is stored, so the answer is 202 with `refused` false
// instead of an error that would invite a retry. The reply to the create must still carry the
// password, because it is not shown again.
TEST_F(ExtensionWrites, AChangeStoredButNotLiveIsAnsweredWithoutTheExtension) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply created = send_json("POST", "/api/v1/extensions", "act", R"({"extension":"201"})");
    EXPECT_EQ(created.status, 202u);
    EXPECT_EQ(created.body, R"({"error":")" + added_sentence(stored("secret")) +
                                R"( It is stored, but Asterisk has not taken it up yet: Asterisk did not answer.",)"
                                R"("refused":false})");
    const Reply updated = send_json("PUT", "/api/v1/extensions/201", "act", R"({"mail":"a@example.org"})");
    EXPECT_EQ(updated.status, 202u);
    EXPECT_FALSE(Json::parse(updated.body).contains("result"));
    // The row holds the new mail although the reply had no result, so a missing `result` does not
    // mean that nothing was saved.
    EXPECT_EQ(stored("mail"), "a@example.org");
}

}  // namespace
}  // namespace quolix::api
