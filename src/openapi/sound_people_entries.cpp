/*
 * Turns an operation id into the full entry of that operation: parameters, request body, responses
 * by status, and the schema components these refer to. Two lookups compare the id with fixed names
 * and call either a general builder for listing, reading, creating, updating and removing, or a
 * function here that puts the entry together itself. References go by name, so the name given to a
 * response or body has to be the one its schema is registered under in the same entry. Several
 * entries register the same component, such as Refusal, and must do so with the same schema.
 */
#include "openapi/sound_people_entries.hpp"

#include "openapi/answers.hpp"
#include "openapi/call_flow.hpp"
#include "openapi/examples.hpp"
#include "openapi/phones_and_lines.hpp"

namespace quolix::openapi {
namespace {

// A WAV of one millisecond: PCM, one channel, 8000 a second, 16 bits, eight samples of one wave,
// so that the example can be uploaded as it stands.
constexpr std::string_view short_wav_base64 = "UklGRjQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YRAAAAAAAOgD0AfoAwAAGPww+Bj8";

// Just `file` lands in the required list. `name` may be left out or sent as null, because its row
// is nullable and not required.
Json describe_sound_body() {
    return object_schema("A recording as JSON: the WAV in base64.",
                         {
                             {.name = "name",
                              .description = "What to call it; letters, digits and dashes survive. Empty takes the\n"
                                             "file's name.",
                              .nullable = true,
                              .example = example_sound_name},
                             {.name = "file",
                              .description = "A WAV, any rate, one channel or two, as base64. It is put down as\n"
                                             "what Asterisk plays without being told anything.",
                              .required = true,
                              .example = short_wav_base64},
                         });
}

// The form has no example of its own: its name part shows one, the file part is the WAV itself.
Json describe_sound_form() {
    // Neither row gives an example, so both keep the null that leaves a property out of the
    // schema's example.
    Json form = object_schema("A recording as a form: a `file` part with the WAV, and a `name` part.",
                              {
                                  {.name = "name",
                                   .description = "What to call it. Empty takes the file's name.",
                                   .nullable = true},
                                  {.name = "file", .format = "binary", .description = "The WAV itself.", .required = true},
                              });
    // Set on the property after the schema is built: in the row, the value would go into an
    // example of the whole form, which would then show a name and no file.
    form["properties"]["name"]["example"] = example_sound_name;
    // Field has no member for a media type, so the key is added to the finished property. An
    // ordered object appends new keys, which puts it after those the row produced.
    form["properties"]["file"]["contentMediaType"] = "audio/wav";
    return form;
}

// Put together by hand because the body comes in two media types, each with a schema of its own.
Entry upload_sound() {
    Entry entry{.summary = "Upload a recording, as a form or as JSON.",
                .description = "A WAV of up to 20 MB, any rate, one channel or two. It is put down as\n"
                               "8 kHz mono, which Asterisk plays without conversion. An MP3 is refused\n"
                               "with a sentence saying so. A name in use replaces that recording in\n"
                               "place: whatever plays it (a schedule, a day off, a menu, a number)\n"
                               "plays the new one from then on, and the answer says so and who hears it."};
    // Starts as null and becomes an object at the first key. Keys are written in the order they
    // are set here: description, content, required.
    Json body;
    body["description"] = "The recording, either way.";
    body["content"]["application/json"]["schema"] = schema_ref("SoundBody");
    body["content"]["multipart/form-data"]["schema"] = schema_ref("SoundForm");
    body["required"] = true;
    entry.request_body = std::move(body);
    // The name of the answer's schema comes from done_name, here and in the component list below;
    // writing it out in one of the two places could let them drift apart.
    entry.responses.emplace(
        201, response_with("Stored, and pickable as an announcement; under a name in use, stored over\nthat recording.",
                           done_name("Sound")));
    entry.responses.emplace(422, response_with("Refused: not a WAV, too big, or no name.", "Refusal"));
    // Holds each name used above: the two bodies, the answer and the refusal, with Sound itself
    // beside them. A schema referred to but not listed here would have to come from another entry.
    entry.components = {{"SoundBody", describe_sound_body()},
                        {"SoundForm", describe_sound_form()},
                        {"Sound", describe_sound()},
                        {done_name("Sound"), describe_done(describe_sound())},
                        {"Refusal", describe_refusal()}};
    return entry;
}

Entry delete_sound() {
    // Json::array makes a list of one parameter explicit; a bare braced list could be read by the
    // JSON library as something other than an array.
    Entry entry{.summary = "Remove a recording. Refuses while a schedule, a day off, a menu or a\n"
                           "number still plays it. Does not ask to confirm: one that is played\n"
                           "anywhere cannot go, and one that is not can be uploaded again.",
                .parameters = Json::array({parameter(In::path, "name", "The recording's name.", example_sound_name)})};
    entry.responses.emplace(200, response_with("Removed.", "Said"));
    // An unknown name and a recording still in use differ in status and sentence but share one
    // schema, so Refusal is registered once.
    entry.responses.emplace(404, response_with("No such recording.", "Refusal"));
    entry.responses.emplace(422, response_with("Still played somewhere.", "Refusal"));
    entry.components = {{"Said", describe_said()}, {"Refusal", describe_refusal()}};
    return entry;
}

// The 404 sentence shared by the person operations; unpairing has a longer one, since there the
// phone may be what is missing.
constexpr std::string_view nobody = "Nobody of that name.";

// Used by the six operations that address one person; listing and creating take no username.
Json username_parameter() { return parameter(In::path, "username", "The username.", "anna"); }

Json describe_pairing() {
    return object_schema("A phone paired: the token, once.",
                         {
                             {.name = "said",
                              .required = true,
                              .example = "A phone can pair with anna now. The setup is below, once."},
                             {.name = "token",
                              .description = "The pairing token. Stored hashed; this is the only time it is shown.",
                              .required = true,
                              .example = "a41f\u2026"},
                             {.name = "setup_url",
                              .description = "A setup file the app reads, fetchable once within ten minutes.",
                              .required = true,
                              .example = std::string(example_public_url) + "/api/setup/3b7e\u2026"},
                         });
}

// Pairs the schema a person is answered with and the one a request sends. Creating and updating
// both take it from here, so they name the same two components.
Resource person() {
    return {.name = "Person", .schema = describe_person(), .body_name = "PersonBody", .body = describe_person_body()};
}

// A person shows their phones, so every entry that names Person also registers Phone.
Entry with_phone(Entry entry) {
    // Adds to the components already in the entry, so it has to run last: a later assignment to
    // `components`, as the functions here make, would drop Phone again.
    describe_phone(entry.components);
    return entry;
}

// An action on one person that answers with `answer` and `schema`, or 404 when nobody has the name.
Entry person_action(std::string summary, unsigned status, std::string_view answer, std::string_view schema,
                    Json described) {
    // `schema` serves twice, as the name the response refers to and as the key `described` is
    // registered under, so `described` must be the schema of that name. For pair_phone that gives
    // 201 with Pairing, 404 with Refusal, and both as components.
    Entry entry{.summary = std::move(summary), .parameters = Json::array({username_parameter()})};
    entry.responses.emplace(status, response_with(answer, schema));
    entry.responses.emplace(404, response_with(nobody, "Refusal"));
    entry.components = {{std::string(schema), std::move(described)}, {"Refusal", describe_refusal()}};
    return entry;
}

Entry unpair_phone() {
    // Starts from the general removal entry and then changes the two things that differ: a second
    // path parameter and the answer on success.
    Entry entry = remove_entry("Unpair a phone. It stops working at once.", username_parameter(),
                               "Nobody of that name, or no such phone of theirs.", "Not confirmed.");
    // Position 1 is right after the username and ahead of anything else in the list. This relies
    // on the builder having put the username first; in an empty list the position would lie past
    // the end.
    entry.parameters.insert(entry.parameters.begin() + 1,
                            parameter(In::path, "fingerprint", "The phone's fingerprint, from the person.",
                                      example_fingerprint));
    // Assigned rather than emplaced: emplace would leave a 200 response that is already there
    // untouched.
    entry.responses[200] = response_with("Unpaired.", "Said");
    return entry;
}

}  // namespace

// Ids are compared whole and with their case, so "List_sounds" finds nothing.
std::optional<Entry> sound_entry(std::string_view id) {
    if (id == "list_sounds") return list_entry("Every recording, by name.", "The recordings.", "Sound", describe_sound());
    if (id == "upload_sound") return upload_sound();
    if (id == "delete_sound") return delete_sound();
    return std::nullopt;
}

std::optional<Entry> people_entry(std::string_view id) {
    // Listing, creating, reading and updating answer with a Person and go through with_phone. The
    // other operations name no Person and do without it.
    if (id == "list_people") {
        return with_phone(list_entry("Everybody who may sign in.", "The people, by username.", "Person", describe_person()));
    }
    if (id == "create_person") {
        return with_phone(create_entry("Add a person. Their password is in the sentence, once.",
                                       "Added. The password is in the sentence, this once.", person()));
    }
    if (id == "get_person") {
        return with_phone(
            read_entry("One person.", username_parameter(), "The person.", "Person", describe_person(), nobody));
    }
    if (id == "update_person") {
        // The last argument is the sentence for a refused change, which here guards the last
        // administrator.
        return with_phone(update_entry("Change a person: whether they administer, and which extension is theirs.",
                                       username_parameter(), person(), nobody,
                                       "Refused: the last administrator stays one."));
    }
    if (id == "delete_person") {
        return remove_entry("Remove a person. Asks to confirm; the last administrator stays.", username_parameter(),
                            nobody, "Not confirmed, or the last administrator.");
    }
    if (id == "reset_password") {
        // Answers 200 with a plain sentence, where pairing below answers 201 with a schema of its
        // own, since it creates something that carries a token.
        return person_action("Give somebody a new password. It is in the sentence, once, and every\nsession they had ends.",
                             200, "A new password, in the sentence.", "Said", describe_said());
    }
    if (id == "pair_phone") {
        return person_action("Pair a phone with a person. The token comes back once.", 201,
                             "Paired. The token is shown this once.", "Pairing", describe_pairing());
    }
    if (id == "unpair_phone") return unpair_phone();
    return std::nullopt;
}

}  // namespace quolix::openapi
