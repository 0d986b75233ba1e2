/*
 * Sends trunk creates and updates through the served HTTP API and checks three things against each
 * other: the reply, the row in the database and the number of times the fake applier ran. A test
 * usually creates the trunk main first, then changes it by PUT and reads the columns back
 * directly, since the replies leave the secret out. The statuses separate the outcomes: 400 for a
 * body that cannot be read, 404 for an unknown trunk, 422 for a refusal, and 202 for a change that
 * is stored but not live.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

struct TrunkWrites : testing::ServedApi {
    // The cast to text lets one helper read every column type, so a boolean comes back as "true"
    // or "false". Both arguments are pasted into the statement, so column must be a plain column
    // name and name must hold no quote.
    std::string stored(const std::string& column, const std::string& name = "main") {
        return t.database.first_text("SELECT " + column + "::text FROM trunks WHERE name = '" + name + "'");
    }
    // The count comes back as text, hence the comparisons with "0" and "1".
    std::string trunk_count() { return t.database.first_text("SELECT count(*) FROM trunks"); }
};

// Holds just the four fields a create insists on. What it leaves out gets defaults, which the
// first test pins down: from_user and caller empty, registers and active true.
const std::string main_trunk = R"({"name":"main","host":"sip.example.org","username":"u","secret":"s3cret"})";

TEST_F(TrunkWrites, ACreateAnswersTheTrunkWithoutItsSecret) {
    const Reply created = send_json("POST", "/api/v1/trunks", "act", main_trunk);
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.headers.get("content-type"), "application/json");
    // Compared as raw text rather than parsed, so the order of the fields is fixed along with
    // their values, and an added field, the secret included, would fail.
    EXPECT_EQ(created.body,
              R"({"said":"Trunk main exists. It carries nothing until a route points at it.",)"
              R"("result":{"name":"main","host":"sip.example.org","username":"u","from_user":"","caller":"",)"
              R"("registers":true,"active":true}})");
    EXPECT_EQ(stored("secret"), "s3cret");
    const Reply read = ask("GET", "/api/v1/trunks/main", "read");
    EXPECT_EQ(read.status, 200u);
    // Together with the stored value above, this shows that the secret was kept and yet is not
    // given out on a later read either.
    EXPECT_EQ(read.body.find("s3cret"), std::string::npos);
}

TEST_F(TrunkWrites, ACreateSwitchedOffRunsTheToggleAndJoinsBothSentences) {
    const Reply created = send_json("POST", "/api/v1/trunks", "act",
                                    R"({"name":"main","host":"h","username":"u","secret":"s","active":false})");
    EXPECT_EQ(created.status, 201u);
    const Json body = Json::parse(created.body);
    // The create and the switch each contribute their own sentence, joined by one space in the
    // order they ran.
    EXPECT_EQ(body.at("said"), "Trunk main exists. It carries nothing until a route points at it. main is switched off. "
                               "Nothing goes out over it.");
    EXPECT_EQ(body.at("result").at("active"), false);
    EXPECT_EQ(stored("is_active"), "false");
}

TEST_F(TrunkWrites, ARefusedCreateAnswersTheRefusalAndAnUnreadableBodyRunsNothing) {
    // This body is valid JSON of the right shape, so it gets as far as the trunk's own rules and
    // is refused with 422. The two requests after it fail at reading and get 400.
    const Reply half = send_json("POST", "/api/v1/trunks", "act", R"({"name":"main"})");
    EXPECT_EQ(half.status, 422u);
    EXPECT_EQ(half.body, R"({"error":"A trunk needs a name, a host, a username and a secret. Half a trunk retries )"
                         R"(forever and rings nobody.","refused":true})");

    // The JSON itself is good here; only the content type is wrong, and that alone is enough to
    // turn it away.
    const Reply plain = ask("POST", "/api/v1/trunks", "act", main_trunk, {"Content-Type: text/plain"});
    EXPECT_EQ(plain.status, 400u);
    EXPECT_EQ(plain.body, R"({"error":"That is not the JSON this takes: Expected request with `Content-Type: )"
                          R"(application/json`","refused":true})");
    EXPECT_EQ(send_json("POST", "/api/v1/trunks", "act", R"({"name":1})").status, 400u);
    EXPECT_EQ(trunk_count(), "0");
    // Covers all three requests above: neither the refusal nor the unreadable bodies reached the
    // applier.
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(TrunkWrites, AnUpdateSendsWhatItLeavesOutAsStored) {
    ASSERT_EQ(send_json("POST", "/api/v1/trunks", "act", main_trunk).status, 201u);
    // Only the caller is sent. Host and secret must come through from the stored row, or a partial
    // update would blank them.
    const Reply updated = send_json("PUT", "/api/v1/trunks/main", "act", R"({"caller":"0301234"})");
    EXPECT_EQ(updated.status, 200u);
    const Json body = Json::parse(updated.body);
    EXPECT_EQ(body.at("said"), "main is changed.");
    EXPECT_EQ(body.at("result").at("caller"), "0301234");
    EXPECT_EQ(body.at("result").at("host"), "sip.example.org");
    EXPECT_EQ(stored("secret"), "s3cret") << "a secret left out stays";

    EXPECT_EQ(send_json("PUT", "/api/v1/trunks/main", "act", R"({"secret":""})").status, 200u);
    EXPECT_EQ(stored("secret"), "s3cret") << "an empty secret leaves it too";

    // The create and the earlier updates may have applied already, so the count is taken here and
    // compared later rather than expected to be zero.
    const int applies = t.applier->applies;
    // Three ways to ask for nothing: a value that already holds, the trunk's own name repeated,
    // and an empty object. Repeating the name is allowed because it matches the path.
    for (const char* nothing : {R"({"active":true})", R"({"name":"main"})", "{}"}) {
        const Reply same = send_json("PUT", "/api/v1/trunks/main", "act", nothing);
        EXPECT_EQ(same.status, 200u) << nothing;
        EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.") << nothing;
    }
    EXPECT_EQ(t.applier->applies, applies) << "no action ran";
    EXPECT_EQ(stored("name", "main"), "main");

    // The new host is valid, yet it is not applied on its own: a name that differs from the path
    // refuses the whole request before an action runs.
    const Reply renamed = send_json("PUT", "/api/v1/trunks/main", "act", R"({"name":"other","host":"h2"})");
    EXPECT_EQ(renamed.status, 422u);
    EXPECT_EQ(renamed.body, R"({"error":"The path names main, and the body's name is other: a change keeps the name its )"
                            R"(path names, so nothing was changed.","refused":true})");
    EXPECT_EQ(t.applier->applies, applies) << "no action ran";
}

TEST_F(TrunkWrites, AnUpdateOfNoSuchTrunkIsNotFoundBeforeAnyAction) {
    ASSERT_EQ(send_json("POST", "/api/v1/trunks", "act", main_trunk).status, 201u);
    const int applies = t.applier->applies;
    // Keys match exactly: "Main" differs only in case, and "main%20" decodes to the name with a
    // trailing space.
    for (const char* key : {"Main", "main%20", "other"}) {
        const Reply missing = send_json("PUT", std::string("/api/v1/trunks/") + key, "act", R"({"host":"h"})");
        EXPECT_EQ(missing.status, 404u) << key;
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // the key at the end of the sentence open.
        EXPECT_EQ(Json::parse(missing.body).at("error").get<std::string>().rfind("There is no trunk called ", 0), 0u);
    }
    // Both the body and the trunk are wrong here, and 400 wins over 404, which fixes the order of
    // the two checks.
    EXPECT_EQ(send_json("PUT", "/api/v1/trunks/other", "act", "[").status, 400u) << "the body is read first";
    EXPECT_EQ(t.applier->applies, applies);
}

TEST_F(TrunkWrites, ARefusedSwitchOnAnUpdateAnswersTheRefusalAndStoresNoFieldEither) {
    ASSERT_EQ(send_json("POST", "/api/v1/trunks", "act", main_trunk).status, 201u);
    // As an Asterisk pattern, _11[02] matches 110 and 112. With main as the only trunk on that
    // route, switching it off would leave those emergency numbers no way out, which is what
    // provokes the refusal.
    t.database.execute("INSERT INTO outbound_routes (pattern, trunk_name, position) VALUES ('_11[02]', 'main', 1)");
    const Reply refused = send_json("PUT", "/api/v1/trunks/main", "act", R"({"host":"new.example.org","active":false})");
    EXPECT_EQ(refused.status, 422u);
    const std::string error = Json::parse(refused.body).at("error");
    EXPECT_EQ(error.rfind("main stays on: switching it off would leave ", 0), 0u) << error;
    // The host change alone would have been accepted, so its success sentence must not slip into
    // the refusal.
    EXPECT_EQ(error.find("is changed"), std::string::npos);
    EXPECT_EQ(stored("host"), "sip.example.org") << "the host goes in with the switch or not at all";
    EXPECT_EQ(stored("is_active"), "true");
}

TEST_F(TrunkWrites, AChangeStoredButNotLiveIsAnsweredWithoutTheTrunk) {
    // Makes the fake applier report a failure, while the database write before it still succeeds.
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply created = send_json("POST", "/api/v1/trunks", "act", main_trunk);
    EXPECT_EQ(created.status, 202u);
    // "refused" is false although there is an error: the row is stored, so a client should not
    // take this for a rejected request.
    EXPECT_EQ(created.body, R"({"error":"Trunk main exists. It carries nothing until a route points at it. It is )"
                            R"(stored, but Asterisk has not taken it up yet: Asterisk did not answer.","refused":false})");
    const Reply updated = send_json("PUT", "/api/v1/trunks/main", "act", R"({"username":"v"})");
    EXPECT_EQ(updated.status, 202u);
    EXPECT_EQ(Json::parse(updated.body).contains("result"), false);
    EXPECT_EQ(stored("username"), "v");
}

// The description's example shows the secret as "******": a client that sends back what it was
// shown keeps the provider's password, and a new trunk is not given the mask for one.
TEST_F(TrunkWrites, TheMaskOfASecretIsNeverStoredAsOne) {
    ASSERT_EQ(send_json("POST", "/api/v1/trunks", "act", main_trunk).status, 201u);
    struct Case {
        const char* name;
        const char* body;
    } changes[] = {
        {"the example's mask", R"({"host":"sip.example.net","secret":"******"})"},
        {"a shorter mask", R"({"host":"sip.example.net","secret":"***"})"},
    };
    // The first pass moves the host from sip.example.org to sip.example.net. In the second the
    // host is already so, which leaves the mask as the only thing that could count as a change.
    for (const Case& c : changes) {
        SCOPED_TRACE(c.name);
        const Reply changed = send_json("PUT", "/api/v1/trunks/main", "act", c.body);
        EXPECT_EQ(changed.status, 200u) << changed.body;
        EXPECT_EQ(stored("host"), "sip.example.net") << "the rest of the change is made";
        EXPECT_EQ(stored("secret"), "s3cret");
    }

    // On a create there is no stored secret to fall back on, so the mask is refused here instead
    // of being passed over.
    const Reply masked = send_json("POST", "/api/v1/trunks", "act",
                                   R"({"name":"other","host":"h","username":"u","secret":"******"})");
    EXPECT_EQ(masked.status, 422u);
    EXPECT_EQ(masked.body,
              R"({"error":"****** is how a secret is shown, not the secret: give the password the provider gave you.",)"
              R"("refused":true})");
    EXPECT_EQ(trunk_count(), "1");
}

// A change that asks for what is already so says so, rather than an empty sentence.
TEST_F(TrunkWrites, AChangeToWhatIsAlreadySoSaysSo) {
    ASSERT_EQ(send_json("POST", "/api/v1/trunks", "act", main_trunk).status, 201u);
    for (const char* body : {R"({"active":true})", "{}"}) {
        const Reply same = send_json("PUT", "/api/v1/trunks/main", "act", body);
        EXPECT_EQ(same.status, 200u) << body;
        EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.") << body;
    }
    // The same answer is expected from another kind of resource, here a group that was created
    // with its number alone and is active by default.
    const Reply group = send_json("POST", "/api/v1/groups", "act", R"({"number":"600"})");
    ASSERT_EQ(group.status, 201u);
    EXPECT_EQ(Json::parse(send_json("PUT", "/api/v1/groups/600", "act", R"({"active":true})").body).at("said"),
              "Nothing changed: it already is as asked.");
}

}  // namespace
}  // namespace quolix::api
