// People and their phones through the HTTP API: served on the test database with the real decide,
// and over a scripted backend for what only a scripted outcome can show.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/people_writes.hpp"
#include "api/scripted_backend.hpp"
#include "api/served_api.hpp"
#include "credentials/tokens.hpp"
#include "support/run_task.hpp"
#include "web/guards.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// anna is the one administrator here, which the removal test leans on. ben starts with one phone
// whose fingerprint is a readable word, so a path can name it directly. The hash 'h' is a marker:
// a test compares with it to see whether a password was replaced.
constexpr const char* people_seed_sql = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true), ('ben', 'h', false);
INSERT INTO endpoints (extension, secret) VALUES ('101', 's'), ('102', 's');
INSERT INTO app_tokens (fingerprint, user_id, label)
VALUES ('bens-phone', (SELECT id FROM users WHERE username = 'ben'), 'desk');
)sql";

struct People : testing::ServedApi {
    People() { t.database.execute(people_seed_sql); }
    // The count comes back as text, so tests compare it with strings such as "1". The condition
    // goes into the statement as it stands; passing true counts the whole table.
    std::string count(const std::string& table, const std::string& where) {
        return t.database.first_text("SELECT count(*) FROM " + table + " WHERE " + where);
    }
    // A username that no row has makes the subquery NULL, and nothing equals NULL, so the answer
    // is then "0" and not an error.
    std::string phones_of(const std::string& username) {
        return count("app_tokens", "user_id = (SELECT id FROM users WHERE username = '" + username + "')");
    }
};

TEST_F(People, APersonIsAddedWithTheFirstPasswordShownOnceAndNeverLogged) {
    ::testing::internal::CaptureStdout();
    // An empty object still reaches the action, which is what refuses it. That is why the output
    // captured here holds two user.add lines for one person added.
    const Reply empty = send_json("POST", "/api/v1/people", "act", "{}");
    const Reply added = send_json("POST", "/api/v1/people", "act", R"({"username":"carl"})");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(empty.status, 422u);
    EXPECT_EQ(empty.body, R"({"error":"A username is letters, digits, dots, dashes and underscores.","refused":true})");

    ASSERT_EQ(added.status, 201u) << added.body;
    const Json body = Json::parse(added.body);
    const std::string said = body.at("said");
    const std::string lead = "carl can sign in now. Their password is ";
    // This has to stop the test on failure, because the password is cut out by the length of this
    // lead.
    ASSERT_EQ(said.rfind(lead, 0), 0u) << said;
    // The password runs from the end of the lead to the next blank. Were there no blank, find
    // gives npos and substr takes the rest of the sentence.
    const std::string password = said.substr(lead.size(), said.find(' ', lead.size()) - lead.size());
    EXPECT_EQ(password.size(), 64u) << said;
    EXPECT_EQ(body.at("result").dump(), R"({"username":"carl","administers":false,"extension":null,"phones":[]})");
    // Comparing the whole output, not searching it, proves that neither the password nor anything
    // else was printed.
    EXPECT_EQ(out, "api       act performed user.add\napi       act performed user.add\n");
    EXPECT_EQ(ask("GET", "/api/v1/people/carl", "read").body.find(password), std::string::npos);
}

TEST_F(People, ANameWithBlanksAroundItIsFoundAsStored) {
    const Reply added =
        send_json("POST", "/api/v1/people", "act", R"({"username":" dora ","administers":true,"extension":"102"})");
    EXPECT_EQ(added.status, 201u) << added.body;
    // The result is read under the stored name. Looking it up as " dora " would find nobody, since
    // blanks count in a lookup.
    EXPECT_EQ(Json::parse(added.body).at("result").dump(),
              R"({"username":"dora","administers":true,"extension":"102","phones":[]})");
    EXPECT_EQ(count("users", "username = 'dora' AND is_admin"), "1");

    const Reply taken = send_json("POST", "/api/v1/people", "act", R"({"username":"dora"})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(taken.body, R"({"error":"There is already somebody called dora.","refused":true})");
}

TEST_F(People, NobodyOfThatNameIsA404AndRunsNothing) {
    ::testing::internal::CaptureStdout();
    const Reply removed = ask("DELETE", "/api/v1/people/Ben?confirm=yes", "act");
    const Reply password = ask("POST", "/api/v1/people/nobody/password", "act");
    // The %20 decodes to a blank that is kept, so the name looked up is "ben " and not ben. In the
    // same way Ben above is not ben: names in a path are matched exactly.
    const Reply paired = ask("POST", "/api/v1/people/ben%20/pair", "act");
    // The phone exists, but the person is looked up first, so the sentence names the person.
    const Reply unpaired = ask("DELETE", "/api/v1/people/nobody/phones/bens-phone?confirm=yes", "act");
    // An action that runs prints a line even when it refuses, as the add test shows. Empty output
    // means these requests were stopped before an action started.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(removed.status, 404u);
    EXPECT_EQ(removed.body, R"({"error":"There is no person called Ben.","refused":true})");
    EXPECT_EQ(password.body, R"({"error":"There is no person called nobody.","refused":true})");
    EXPECT_EQ(paired.status, 404u);
    EXPECT_EQ(paired.body, R"({"error":"There is no person called ben .","refused":true})");
    EXPECT_EQ(unpaired.body, R"({"error":"There is no person called nobody.","refused":true})");
    EXPECT_EQ(count("users", "true"), "2");
    EXPECT_EQ(phones_of("ben"), "1");
}

TEST_F(People, APairedPhoneIsAnsweredOnceAndUnpairedOnlyThroughItsOwnPerson) {
    const Reply paired = ask("POST", "/api/v1/people/anna/pair", "act");
    ASSERT_EQ(paired.status, 201u) << paired.body;
    const Json pairing = Json::parse(paired.body);
    std::vector<std::string> members;
    for (const auto& [key, value] : pairing.items()) members.push_back(key);
    // ordered_json keeps members in the order they arrived, so this checks the order as well as
    // the names. The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(members, (std::vector<std::string>{"said", "token", "setup_url"}));
    EXPECT_EQ(pairing.at("said"), "A phone can pair with anna now. The setup is below, once.");
    const std::string token = pairing.at("token");
    EXPECT_EQ(token.size(), 64u);
    // rfind with position 0 can match only at the start, so 0 means that the value begins with
    // this prefix and npos that it does not.
    EXPECT_EQ(pairing.at("setup_url").get<std::string>().rfind(t.state->public_url + "/api/setup/", 0), 0u)
        << pairing.at("setup_url");

    const Json anna = Json::parse(ask("GET", "/api/v1/people/anna", "read").body);
    ASSERT_EQ(anna.at("phones").size(), 1u);
    const std::string fingerprint = anna.at("phones")[0].at("fingerprint");
    EXPECT_EQ(fingerprint, fingerprint_token(token));
    EXPECT_EQ(anna.dump().find(token), std::string::npos) << "the token itself is never shown again";

    // The phone exists and the request is confirmed, but the phone is ben's. It is looked for
    // among anna's phones, so this is a 404 and ben keeps it.
    const Reply others = ask("DELETE", "/api/v1/people/anna/phones/bens-phone?confirm=yes", "act");
    EXPECT_EQ(others.status, 404u);
    EXPECT_EQ(others.body, R"({"error":"There is no phone of anna called bens-phone.","refused":true})");
    EXPECT_EQ(phones_of("ben"), "1");

    const std::string path = "/api/v1/people/anna/phones/" + fingerprint;
    const Reply asked = ask("DELETE", path, "act");
    EXPECT_EQ(asked.status, 422u);
    EXPECT_EQ(asked.body, R"({"error":"Unpair this phone? It stops working at once, and pairing again is the only way )"
                          R"(back. Send the request again with the query confirm=yes to unpair it.","refused":true})")
        << "worded for a program, which has no screen to tap";
    EXPECT_EQ(phones_of("anna"), "1");
    // Giving confirm twice is an error in the request even when both say yes. The phone is still
    // there afterwards, or the next request could not answer 200.
    EXPECT_EQ(ask("DELETE", path + "?confirm=yes&confirm=yes", "act").status, 400u);

    const Reply unpaired = ask("DELETE", path + "?confirm=yes", "act");
    EXPECT_EQ(unpaired.status, 200u);
    EXPECT_EQ(unpaired.body, R"({"said":"That phone is unpaired."})");
    EXPECT_EQ(phones_of("anna"), "0");
}

TEST_F(People, ANewPasswordEndsThePairingsAndARemoveAsksFirst) {
    const Reply renewed = ask("POST", "/api/v1/people/ben/password", "act");
    EXPECT_EQ(renewed.status, 200u) << renewed.body;
    EXPECT_EQ(Json::parse(renewed.body).at("said").get<std::string>().rfind("ben has a new password: ", 0), 0u);
    EXPECT_EQ(phones_of("ben"), "0");
    // The stored hash is no longer the seeded marker, so the password was replaced and not just
    // announced.
    EXPECT_NE(t.database.first_text("SELECT password_hash FROM users WHERE username = 'ben'"), "h");

    EXPECT_EQ(ask("DELETE", "/api/v1/people/ben", "act").status, 422u);
    EXPECT_EQ(count("users", "username = 'ben'"), "1");
    // Confirming does not help here: ben is no administrator, so without anna there would be none.
    const Reply only = ask("DELETE", "/api/v1/people/anna?confirm=yes", "act");
    EXPECT_EQ(only.status, 422u);
    EXPECT_EQ(only.body, R"({"error":"anna is the only administrator. Make somebody else one first, or nobody could )"
                         R"(change anything.","refused":true})");
    const Reply removed = ask("DELETE", "/api/v1/people/ben?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u) << removed.body;
    EXPECT_EQ(count("users", "username = 'ben'"), "0");
}

// A request as the router hands it on, behind the scope guard.
web::Request person_request(const std::string& method, const std::string& target, web::NameValues params,
                            web::HeaderList headers = {}) {
    auto made = web::Request::make(method, target, std::move(headers));
    EXPECT_TRUE(made.ok()) << target;
    web::Request request = std::move(made).value();
    // No router has matched a path here, so the parameters are given by hand. That is why a target
    // such as "/x" will do.
    request.set_params(std::move(params));
    // The action is run in the plugin's name: "crm" comes back as the caller in the recorded run.
    request.attach(web::Plugin{.name = "crm", .scopes = {"act"}});
    return request;
}

Snapshot people_with_anna() {
    Snapshot snapshot;
    snapshot.users.push_back({.username = "anna"});
    return snapshot;
}

TEST(PairingOverABackend, APairingIsA201EvenWhenNotLiveAndAMissingValueIsEmpty) {
    testing::ScriptedBackend backend;
    backend.snapshots = {people_with_anna()};
    PressResult outcome = testing::stored_not_live("A phone can pair with anna now.");
    // paired_setup is a number where a string is wanted, and it comes out as an empty setup_url
    // instead of an error.
    outcome.values = {{"paired_token", "t0ken"}, {"paired_setup", 7}};
    backend.outcomes = {outcome};
    web::Response answer;
    quolix::testing::run_task([&]() -> Task<> {
        answer = co_await run_pair_phone(person_request("POST", "/x", {{"username", "anna"}}), backend);
    });
    EXPECT_EQ(answer.status, 201u);
    EXPECT_EQ(answer.body, R"({"said":"A phone can pair with anna now.","token":"t0ken","setup_url":""})");
    ASSERT_EQ(backend.runs.size(), 1u);
    EXPECT_EQ(backend.runs[0],
              (testing::RunAction{.caller = "crm", .action = "phone.pair", .arguments = {{"key", "anna"}}}));

    // The same request with a refused outcome. Stored but not live still counts as paired, while a
    // refusal becomes a 422 with its sentence.
    testing::ScriptedBackend refusing;
    refusing.snapshots = {people_with_anna()};
    refusing.outcomes = {testing::refused_saying("Could not pair a phone: gone")};
    quolix::testing::run_task([&]() -> Task<> {
        answer = co_await run_pair_phone(person_request("POST", "/x", {{"username", "anna"}}), refusing);
    });
    EXPECT_EQ(answer.status, 422u);
    EXPECT_EQ(answer.body, R"({"error":"Could not pair a phone: gone","refused":true})");
}

TEST(PeopleOverABackend, ACreateThatIsNotLiveAnswers202WithoutReadingBack) {
    testing::ScriptedBackend backend;
    // No snapshot is scripted, since this path must not read one; the count of reads holds it to
    // that.
    backend.outcomes = {
        testing::stored_not_live("eva can sign in now. It is stored, but Asterisk has not taken it up yet: x")};
    web::HeaderList json;
    json.add("Content-Type", "application/json");
    web::Request request = person_request("POST", "/api/v1/people", {}, std::move(json));
    request.set_body(R"({"username":"eva","administers":false,"extension":"101"})");
    web::Response answer;
    quolix::testing::run_task([&]() -> Task<> { answer = co_await run_create_person(request, backend); });
    EXPECT_EQ(answer.status, 202u);
    EXPECT_EQ(Json::parse(answer.body).at("refused"), false);
    EXPECT_EQ(backend.reads, 0);
    ASSERT_EQ(backend.runs.size(), 1u);
    // The body's fields are turned into what the action takes: administers false becomes
    // user_admin "no", and extension "101" becomes user_extension.
    EXPECT_EQ(backend.runs[0].arguments,
              (ActionArguments{{"username", "eva"}, {"user_admin", "no"}, {"user_extension", "101"}}));
}

}  // namespace
}  // namespace quolix::api
