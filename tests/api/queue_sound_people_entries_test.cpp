// The entries of the queues and their agents, the sounds, and the people with their phones, word
// for word, with the schemas only they name.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_document.hpp"
#include "api/entry_rows.hpp"
#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using testing::EntryRow;
using testing::keeps_key;
using testing::ParameterRow;
using testing::ServedApi;

// Shared by the three entries that ask before removing: delete_queue, delete_person and
// unpair_phone. The line break inside the text is part of the expected wording, so rewrapping the
// literal changes what is compared. The last value is the example.
const ParameterRow queue_confirm{
    "confirm", "query", "`yes` to remove for good. Anything else removes nothing and answers 422,\nasking to send the request again with `confirm=yes`.",
    "yes"};
// Stands where a 422 has no particular reason to name. Entries with a known one, such as
// delete_queue with a queue still in use, spell it out instead.
const std::string queue_refused = "Refused, with the sentence the screen would show.";
// For a body that is taken as JSON alone; the argument is the name of a schema, not the schema
// itself. upload_sound takes two media types and therefore writes its list out.
std::vector<std::pair<std::string, std::string>> queue_json_of(const std::string& component) {
    return {{"application/json", component}};
}

// The values are the parameter's name, where it stands, its description and its example. Entries
// that take the same parameter share the row, so a new wording is changed in one place and
// expected of all of them.
const ParameterRow queue{"number", "path", "The queue's number.", "81"};
const ParameterRow agent{"extension", "path", "The agent's extension.", "200"};
const ParameterRow username{"username", "path", "The username.", "anna"};
// A missing queue and an extension that is not in the queue both answer 404, so one description
// has to cover both cases.
const std::string no_agent = "No such queue, or nobody of that extension in it.";

TEST(QueueSoundPeopleEntries, SayWhatTheyDoWordForWord) {
    // Each row is one entry, named by its id. Fields left out keep their defaults, and those given
    // must follow the order in which the struct declares them, as designated initializers require.
    // Entries that list or get something have the scope read, and those that change something have
    // act. A 400 is listed just where confirm is a parameter, for confirm given twice;
    // delete_sound and remove_agent do not ask, so they list none. A \n in a text belongs to the
    // wording.
    testing::expect_entries({
        {.id = "list_queues",
         .tag = "queues",
         .scope = "read",
         .summary = "Every queue with its agents.",
         .answers = {{200, "The queues, by number.", "[Queue]"}}},
        {.id = "create_queue",
         .tag = "queues",
         .scope = "act",
         .summary = "Add a queue. It stays out of the dial plan until somebody is in it.",
         .body = queue_json_of("QueueBody"),
         .answers = {{201, "Added.", "Done_Queue"}, {422, queue_refused, "Refusal"}}},
        {.id = "get_queue",
         .tag = "queues",
         .scope = "read",
         .summary = "One queue.",
         .parameters = {queue},
         .answers = {{200, "The queue.", "Queue"}, {404, "No such queue.", "Refusal"}}},
        {.id = "update_queue",
         .tag = "queues",
         .scope = "act",
         .summary = "Change a queue. Fields left out keep their value; `agents` replaces the list.",
         .parameters = {queue},
         .body = queue_json_of("QueueBody"),
         .answers = {{200, "Changed.", "Done_Queue"}, {404, "No such queue.", "Refusal"}, {422, keeps_key(queue_refused), "Refusal"}}},
        {.id = "delete_queue",
         .tag = "queues",
         .scope = "act",
         .summary = "Remove a queue. Asks to confirm, and refuses while a number or a menu rings it.",
         .parameters = {queue, queue_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "No such queue.", "Refusal"},
                     {422, "Not confirmed, or still in use.", "Refusal"}}},
        {.id = "add_agent",
         .tag = "queues",
         .scope = "act",
         .summary = "Sign an extension into a queue.",
         .parameters = {queue},
         .body = queue_json_of("AgentBody"),
         .answers = {{201, "Signed in.", "Done_Queue"},
                     {404, "No such queue.", "Refusal"},
                     {422, "Refused: no such extension, or already in.", "Refusal"}}},
        {.id = "set_agent",
         .tag = "queues",
         .scope = "act",
         .summary = "Pause an agent in a queue, or take the pause off. Asking for the state\nthey are in changes nothing.",
         .parameters = {queue, agent},
         .body = queue_json_of("PauseBody"),
         // A pause the action refuses (a reason longer than Asterisk keeps) is a 422.
         .answers = {{200, "As asked.", "Done_Agent"}, {404, no_agent, "Refusal"}, {422, queue_refused, "Refusal"}}},
        {.id = "remove_agent",
         .tag = "queues",
         .scope = "act",
         .summary = "Sign an agent out of a queue. Not a removal and not asked twice: the\nextension stays, and signing "
                    "back in is the other half of the same button.",
         .parameters = {queue, agent},
         .answers = {{200, "Signed out.", "Done_Queue"}, {404, no_agent, "Refusal"}, {422, queue_refused, "Refusal"}}},
        {.id = "list_sounds",
         .tag = "sounds",
         .scope = "read",
         .summary = "Every recording, by name.",
         .answers = {{200, "The recordings.", "[Sound]"}}},
        {.id = "upload_sound",
         .tag = "sounds",
         .scope = "act",
         .summary = "Upload a recording, as a form or as JSON.",
         .description = "A WAV of up to 20 MB, any rate, one channel or two. It is put down as\n8 kHz mono, which "
                        "Asterisk plays without conversion. An MP3 is refused\nwith a sentence saying so. A name in use "
                        "replaces that recording in\nplace: whatever plays it (a schedule, a day off, a menu, a "
                        "number)\nplays the new one from then on, and the answer says so and who hears it.",
         .body = {{"application/json", "SoundBody"}, {"multipart/form-data", "SoundForm"}},
         .answers = {{201, "Stored, and pickable as an announcement; under a name in use, stored over\nthat recording.",
                      "Done_Sound"},
                     {422, "Refused: not a WAV, too big, or no name.", "Refusal"}},
         .body_description = "The recording, either way."},
        {.id = "delete_sound",
         .tag = "sounds",
         .scope = "act",
         .summary = "Remove a recording. Refuses while a schedule, a day off, a menu or a\nnumber still plays it. Does "
                    "not ask to confirm: one that is played\nanywhere cannot go, and one that is not can be uploaded "
                    "again.",
         .parameters = {{"name", "path", "The recording's name.", "example-greeting"}},
         .answers = {{200, "Removed.", "Said"},
                     {404, "No such recording.", "Refusal"},
                     {422, "Still played somewhere.", "Refusal"}}},
        {.id = "list_people",
         .tag = "people",
         .scope = "read",
         .summary = "Everybody who may sign in.",
         .answers = {{200, "The people, by username.", "[Person]"}}},
        {.id = "create_person",
         .tag = "people",
         .scope = "act",
         .summary = "Add a person. Their password is in the sentence, once.",
         .body = queue_json_of("PersonBody"),
         .answers = {{201, "Added. The password is in the sentence, this once.", "Done_Person"},
                     {422, queue_refused, "Refusal"}}},
        {.id = "get_person",
         .tag = "people",
         .scope = "read",
         .summary = "One person.",
         .parameters = {username},
         .answers = {{200, "The person.", "Person"}, {404, "Nobody of that name.", "Refusal"}}},
        {.id = "update_person",
         .tag = "people",
         .scope = "act",
         .summary = "Change a person: whether they administer, and which extension is theirs.",
         .parameters = {username},
         .body = queue_json_of("PersonBody"),
         .answers = {{200, "Changed.", "Done_Person"},
                     {404, "Nobody of that name.", "Refusal"},
                     {422, keeps_key("Refused: the last administrator stays one."), "Refusal"}}},
        {.id = "delete_person",
         .tag = "people",
         .scope = "act",
         .summary = "Remove a person. Asks to confirm; the last administrator stays.",
         .parameters = {username, queue_confirm},
         .answers = {{200, "Removed.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "Nobody of that name.", "Refusal"},
                     {422, "Not confirmed, or the last administrator.", "Refusal"}}},
        {.id = "reset_password",
         .tag = "people",
         .scope = "act",
         .summary = "Give somebody a new password. It is in the sentence, once, and every\nsession they had ends.",
         .parameters = {username},
         .answers = {{200, "A new password, in the sentence.", "Said"}, {404, "Nobody of that name.", "Refusal"}}},
        {.id = "pair_phone",
         .tag = "people",
         .scope = "act",
         .summary = "Pair a phone with a person. The token comes back once.",
         .parameters = {username},
         .answers = {{201, "Paired. The token is shown this once.", "Pairing"}, {404, "Nobody of that name.", "Refusal"}}},
        {.id = "unpair_phone",
         .tag = "people",
         .scope = "act",
         .summary = "Unpair a phone. It stops working at once.",
         .parameters = {username, {"fingerprint", "path", "The phone's fingerprint, from the person.", "9f2c5a7e1b3d4c6f8a0e2b4d6c8f1a3e5b7d9c0f2e4a6b8d1c3e5f7a9b0d2c4e"}, queue_confirm},
         .answers = {{200, "Unpaired.", "Said"},
                     {400, "`confirm` given twice.", "Refusal"},
                     {404, "Nobody of that name, or no such phone of theirs.", "Refusal"},
                     {422, "Not confirmed.", "Refusal"}}},
    });
}

// Gives the keys in the order the object holds them, so a comparison checks the order too.
// SoundBody, for one, is expected with name before file, which sorting would turn round. An object
// without members gives an empty list.
std::vector<std::string> queue_keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

using Keys = std::vector<std::string>;

TEST(QueueSoundPeopleEntries, TheirOwnSchemasAreAsTheEntriesNeedThem) {
    // The references taken below point into this document, so it has to live until the end of the
    // test.
    const Json document = served_document();
    // The document is const, so operator[] cannot add a key that is not there, as it would on a
    // changeable one. The key has to exist already.
    const Json& schemas = document["components"]["schemas"];

    const Json& agent_body = schemas["AgentBody"];
    EXPECT_EQ(agent_body["description"], "An extension to sign into a queue.");
    EXPECT_EQ(agent_body["required"], Json::array({"extension"}));
    // dump writes compact text without blanks, so one comparison covers the names, the values and
    // their order.
    EXPECT_EQ(agent_body["example"].dump(), R"({"extension":"200"})");

    const Json& pause = schemas["PauseBody"];
    EXPECT_EQ(pause["description"], "Paused or not, and why.");
    EXPECT_EQ(pause["required"], Json::array({"paused"}));
    EXPECT_EQ(pause["properties"]["paused"]["type"], "boolean");
    // The reason is optional in two ways: it is not among the required fields, so it may be left
    // out, and its type admits null. paused has neither way out.
    EXPECT_EQ(pause["properties"]["reason"]["type"], Json::array({"string", "null"}));
    EXPECT_EQ(pause["example"].dump(), R"({"paused":true,"reason":"lunch"})");

    const Json& sound_body = schemas["SoundBody"];
    EXPECT_EQ(sound_body["required"], Json::array({"file"}));
    // Both fields are known to the schema while file alone is required, so a name may be left out
    // as far as the schema goes.
    EXPECT_EQ(queue_keys_of(sound_body["properties"]), (Keys{"name", "file"}));
    EXPECT_EQ(sound_body["properties"]["name"]["type"], Json::array({"string", "null"}));
    // The example has an order of its own: file comes first here, although the properties put name
    // first. The text is compared as a whole, so swapping the two members would fail.
    EXPECT_EQ(sound_body["example"].dump(),
              R"({"file":"UklGRjQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YRAAAAAAAOgD0AfoAwAAGPww+Bj8","name":"example-greeting"})");

    const Json& form = schemas["SoundForm"];
    EXPECT_EQ(form["required"], Json::array({"file"}));
    // In the form the file is marked as binary, with its media type beside it. In the JSON body
    // above the same recording travels as a string of text.
    EXPECT_EQ(form["properties"]["file"].dump(),
              R"({"type":"string","format":"binary","description":"The WAV itself.","contentMediaType":"audio/wav"})");
    EXPECT_EQ(form["properties"]["name"]["example"], "example-greeting");
    // The form carries an example on its name field, as checked just before, but none for the form
    // as a whole, unlike SoundBody.
    EXPECT_FALSE(form.contains("example"));

    const Json& pairing = schemas["Pairing"];
    EXPECT_EQ(pairing["description"], "A phone paired: the token, once.");
    EXPECT_EQ(pairing["required"], Json::array({"said", "token", "setup_url"}));
    // The list of required fields says that these three are there in a pairing's answer; this list
    // says that the schema knows nothing beyond them. Together they pin the answer, in the order
    // in which the pairing test sees its members arrive.
    EXPECT_EQ(queue_keys_of(pairing["properties"]), (Keys{"said", "token", "setup_url"}));
    EXPECT_FALSE(pairing["properties"]["said"].contains("description"));
    EXPECT_EQ(pairing["example"]["said"], "A phone can pair with anna now. The setup is below, once.");
    for (const char* shortened : {"token", "setup_url"}) {
        const std::string value = pairing["example"][shortened];
        // size and substr count bytes, and the ellipsis U+2026 takes three bytes in UTF-8, so the
        // last three bytes are that one character. A value shorter than three bytes would make the
        // subtraction wrap round to a huge position, and substr would throw.
        EXPECT_EQ(value.substr(value.size() - 3), "\u2026") << shortened << " ends in an ellipsis";
    }

    for (const char* resource : {"Agent", "Sound", "Person", "Queue"}) {
        const std::string done = std::string("Done_") + resource;
        // This stops the test before the lookups that follow, because reading a key that a const
        // Json does not have is undefined. The name is put together from the resource: "Agent"
        // gives "Done_Agent".
        ASSERT_TRUE(schemas.contains(done)) << done;
        // The result holds the resource's schema in full, as a copy that has to stay equal to the
        // component of the same name.
        EXPECT_EQ(schemas[done]["properties"]["result"], schemas[resource]) << done;
        // Equality alone would also hold if both sides were the same reference, so the absence of
        // one is checked by itself.
        EXPECT_FALSE(schemas[done]["properties"]["result"].contains("$ref")) << done;
    }
    // Agents come inside a queue and phones inside a person, and both still have to be components
    // under their own names.
    for (const char* nested : {"Agent", "Phone"}) EXPECT_TRUE(schemas.contains(nested)) << nested;

    const Json& upload = document["paths"]["/api/v1/sounds"]["post"]["requestBody"]["content"];
    // Both ways of uploading are offered on the one path, with JSON first; the order is part of
    // what is compared.
    EXPECT_EQ(queue_keys_of(upload), (Keys{"application/json", "multipart/form-data"}));
}

TEST_F(ServedApi, AReadTokenMayNotHandOutAPasswordOrAPairing) {
    // This test uses the plain fixture, which has no people of its own here, so it adds anna.
    // Without her the refusal could not be told from nobody of that name being found.
    t.database.execute("INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true)");
    // Neither request has a body, yet both change something and hand out a secret, so both need
    // act. A token with read alone is turned away before it gets either.
    for (const char* what : {"password", "pair"}) {
        // Inside the loop this name means the reply and hides the constant of the same name that
        // the entries above use.
        const web::testing::Reply queue_refused = ask("POST", std::string("/api/v1/people/anna/") + what, "read");
        EXPECT_EQ(queue_refused.status, 403u) << what;
        EXPECT_EQ(queue_refused.body, R"({"error":"This plugin was not granted act, so it may not change anything. Grant it )"
                                R"(with quolix plugin read act.","refused":true})")
            << what;
    }
    // The seeded hash is still in place, so the request for a password was stopped before it
    // changed anything, and not merely answered with a refusal.
    EXPECT_EQ(t.database.first_text("SELECT password_hash FROM users WHERE username = 'anna'"), "h");
}

}  // namespace
}  // namespace quolix::api
