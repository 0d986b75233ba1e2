// Uploading and removing sounds through the HTTP API: served on the test database with the real
// decide and a sounds folder of the test's own, and over a scripted backend for the exact
// arguments the upload's action gets.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api_router.hpp"
#include "api/served_api.hpp"
#include "api/scripted_backend.hpp"
#include "api/sound_writes.hpp"
#include "asterisk/wav_bytes.hpp"
#include "core/base64.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "web/guards.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// Four samples are enough for the real action to store the file, which keeps the bodies in the
// form tests small.
std::string short_wav() {
    return asterisk::test_wav::make_wav({.data = asterisk::test_wav::pcm16({100, -100, 200, -200})});
}

// A WAV long enough for its base64 to take several lines.
std::string longer_wav() {
    // At two bytes a sample the 400 samples are 800 bytes, which alone make 1068 characters of
    // base64, so wrapped_base64 gives at least 15 lines of 76.
    return asterisk::test_wav::make_wav({.data = asterisk::test_wav::pcm16(std::vector<int>(400, 50))});
}

// The header names the boundary bare, while form() puts two dashes before it in the body. It must
// not turn up in a part's own bytes after a line break and two dashes, or the part would end
// there.
constexpr const char* boundary = "b0undary";
// This is a whole header line, name included, as upload() takes it. The tests over a scripted
// backend need the value alone and build it themselves.
const std::string form_type = std::string("Content-Type: multipart/form-data; boundary=") + boundary;

// One part of a form: its header lines after Content-Disposition, and its bytes.
struct Part {
    // Copied into the header unescaped, so the caller writes the quotes and the semicolon before a
    // file name.
    std::string disposition;  // what follows "form-data; "
    // May hold NUL or bytes that are no UTF-8; the string carries its length, so nothing is cut
    // off on the way into the body.
    std::string bytes;
    std::string type_line;  // a Content-Type line of the part, or none
};

// Writes the parts in the order given and keeps repeated names, which the tests on the last name
// or file winning depend on. With no parts the body is the closing line alone.
std::string form(const std::vector<Part>& parts) {
    std::string body;
    for (const Part& part : parts) {
        body += std::string("--") + boundary + "\r\nContent-Disposition: form-data; " + part.disposition + "\r\n";
        // Written only when there is one, because an empty line here would end the part's header
        // early.
        if (!part.type_line.empty()) body += part.type_line + "\r\n";
        // The blank line ends the part's header. The line break after the bytes belongs to the
        // next boundary line, so a reader does not count it as part of the file.
        body += "\r\n" + part.bytes + "\r\n";
    }
    // The two dashes after the boundary mark the end of the form. With the 8 characters of the
    // boundary and the line break this line is 14 characters long, which the test of an unfinished
    // form counts on.
    return body + "--" + boundary + "--\r\n";
}

// The base64 of the bytes broken into lines of 76 characters, as mail programs write it.
std::string wrapped_base64(const std::string& bytes) {
    const std::string plain = encode_base64(bytes);
    std::string wrapped;
    // The last piece may be shorter than 76, as substr stops at the end of the text, and it gets a
    // line break too. Empty bytes give an empty text.
    for (std::size_t at = 0; at < plain.size(); at += 76) wrapped += plain.substr(at, 76) + "\r\n";
    return wrapped;
}

// Each test starts with one sound, greeting, and one menu that plays it. googletest makes a new
// fixture for each test, so what one test stores or deletes is not there in the next.
struct Sounds : testing::ServedApi {
    Sounds() {
        t.state->sounds = folder.path().string();
        folder.write("greeting.wav", short_wav());
        // The menu names the sound by its reference, quolix/greeting, not by its file name. This
        // row is what makes the removal of greeting a refusal until it is deleted.
        t.database.execute("INSERT INTO menus (number, label, announcement) VALUES ('800', 'Main', 'quolix/greeting')");
    }
    Reply upload(const std::string& body, const std::string& type_line) {
        return ask("POST", "/api/v1/sounds", "act", body, {type_line});
    }
    // Looks in the folder itself rather than asking the API, so an answer that claims a sound was
    // stored or removed is checked against the disk. The name goes without its .wav.
    bool stored(const std::string& name) const { return std::filesystem::exists(folder.path() / (name + ".wav")); }

    quolix::testing::TempDir folder;
};

// The name part goes before the file name: x.wav would have given x. The name is made plain for
// storing: ü becomes ue, ß becomes ss and capitals become small, so Begrüßung is kept as
// begruessung.
TEST_F(Sounds, AFormUploadIsStoredUnderItsNameAndListed) {
    const std::string body = form({{R"(name="name")", "Begrüßung"},
                                   {R"(name="file"; filename="x.wav")", short_wav(), "Content-Type: audio/wav"}});
    const Reply stored_form = upload(body, form_type);
    ASSERT_EQ(stored_form.status, 201u) << stored_form.body;
    EXPECT_EQ(stored_form.body, R"({"said":"begruessung is stored, and can be picked as an announcement now.",)"
                                R"("result":{"name":"begruessung","reference":"quolix/begruessung"}})");
    EXPECT_TRUE(stored("begruessung"));

    // The whole text is compared, so the order of the sounds and of the fields counts as well:
    // begruessung comes before greeting.
    const Reply listed = ask("GET", "/api/v1/sounds", "read");
    EXPECT_EQ(listed.body, R"([{"name":"begruessung","reference":"quolix/begruessung"},)"
                           R"({"name":"greeting","reference":"quolix/greeting"}])");
}

TEST_F(Sounds, AFormsLaterFileWinsItsFileNameNamesTheSoundAndANamePartIsReadInItsCharset) {
    // The first file is no WAV at all: had it been taken, the action would have refused it.
    const Reply other_part = upload(form({{R"(name="other")", "not taken"},
                                          {R"(name="file"; filename="x.wav")", short_wav()}}),
                                    form_type);
    // One unknown part refuses the whole form, even with a good file beside it, and nothing is
    // stored.
    EXPECT_EQ(other_part.status, 422u) << other_part.body;
    EXPECT_EQ(other_part.body, R"({"error":"This takes no such field: unknown part `other`, expected `name` or `file`",)"
                               R"("refused":true})");
    EXPECT_FALSE(stored("x"));

    const Reply second_wins = upload(form({{R"(name="file"; filename="first.wav")", "not a wav"},
                                           {R"(name="file"; filename="Second Take.wav")", short_wav()}}),
                                     form_type);
    EXPECT_EQ(second_wins.status, 201u) << second_wins.body;
    // Without a name part the name comes from the file name: Second Take.wav loses its ending, its
    // capitals become small and the blank becomes a hyphen.
    EXPECT_EQ(Json::parse(second_wins.body).at("result").at("name"), "second-take");
    EXPECT_FALSE(stored("first"));

    // The bytes fc and df are ü and ß in ISO-8859-1 but no valid UTF-8, so gruesse can come out
    // only if the part's own charset is followed. The literal is split before the e because a hex
    // escape would otherwise take that letter in.
    const Reply latin1 =
        upload(form({{R"(name="name")", "Gr\xfc\xdf" "e", "Content-Type: text/plain; charset=ISO-8859-1"},
                     {R"(name="file"; filename="x.wav")", short_wav()}}),
               form_type);
    EXPECT_EQ(latin1.status, 201u) << latin1.body;
    EXPECT_EQ(Json::parse(latin1.body).at("result").at("name"), "gruesse");

    // A media type is the same in any case.
    const Reply capitals = upload(form({{R"(name="name")", "Capitals"}, {R"(name="file"; filename="x.wav")", short_wav()}}),
                                  std::string("Content-Type: Multipart/Form-Data; boundary=") + boundary);
    EXPECT_EQ(capitals.status, 201u) << capitals.body;
    EXPECT_TRUE(stored("capitals"));
}

TEST_F(Sounds, AJsonUploadTakesBase64WrappedInLines) {
    const Json body = {{"name", "Opening"}, {"file", wrapped_base64(longer_wav())}};
    ASSERT_NE(body.at("file").get<std::string>().find("\r\n"), std::string::npos);
    // dump() writes the line breaks as escapes, so they come back as real line breaks when the
    // server parses the JSON, and have to be dropped before the base64 is read.
    const Reply stored_json = ask("POST", "/api/v1/sounds", "act", body.dump(), {"Content-Type: application/json"});
    EXPECT_EQ(stored_json.status, 201u) << stored_json.body;
    EXPECT_EQ(Json::parse(stored_json.body).at("result"),
              Json::parse(R"({"name":"opening","reference":"quolix/opening"})"));
    EXPECT_TRUE(stored("opening"));
}

TEST_F(Sounds, WhatIsNotAnUploadIsRefusedBeforeAnyAction) {
    // The closing line is 14 characters, so the case that cuts 12 off this form leaves just its
    // two leading dashes: the file part is whole, but the form never ends.
    const std::string wav_form = form({{R"(name="file"; filename="x.wav")", short_wav()}});
    struct Case {
        const char* name;
        std::string type_line;
        std::string body;
        // The columns count from 1 and point at where reading stopped: 12 is the closing brace of
        // {"name":"x"}, and 9 is the 7 in {"file":7}.
        std::string error;  // the whole sentence, or its beginning when it ends in "…"
    } cases[] = {
        {"JSON without its file", "Content-Type: application/json", R"({"name":"x"})",
         "That is not the JSON this takes: Failed to deserialize the JSON body into the target type: missing field "
         "`file` at line 1 column 12"},
        {"a file given as a number", "Content-Type: application/json", R"({"file":7})",
         "That is not the JSON this takes: Failed to deserialize the JSON body into the target type: file: invalid "
         "type: integer `7`, expected a string at line 1 column 9"},
        {"JSON nested past the limit", "Content-Type: text/plain", std::string(70, '[') + std::string(70, ']'),
         "That is not the JSON this takes: …"},
        {"a form without its closing boundary", form_type, wav_form.substr(0, wav_form.size() - 12),
         "Error parsing `multipart/form-data` request: the body ends before its closing boundary"},
    };
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        const Reply refused = upload(c.body, c.type_line);
        // A body that cannot be read is 400, while a form that reads well but holds an unknown
        // part, as in the test above, is 422.
        EXPECT_EQ(refused.status, 400u) << c.name;
        const Json answer = Json::parse(refused.body);
        const std::string error = answer.at("error");
        if (c.error.ends_with("…")) {
            // The ellipsis takes three bytes in UTF-8, hence the 3. Finding the rest at position 0
            // means the error begins with it.
            EXPECT_EQ(error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        EXPECT_EQ(answer.at("refused"), true) << c.name;
    }
    // Anything printed to standard output is taken as the sign of an action, so the capture has to
    // start before the first upload and end after the last.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no action ran";
    EXPECT_EQ(quolix::testing::files_in(folder.path()), std::vector<std::string>{"greeting.wav"});
}

TEST_F(Sounds, ABodyOverTheLimitIsRefusedInTheWordsOfItsShape) {
    const std::string json_refusal = R"({"error":"That is more than this door takes.","refused":true})";
    const std::string form_refusal =
        R"({"error":"Error parsing `multipart/form-data` request: the form is larger than 29360128 bytes",)"
        R"("refused":true})";

    // Told by its length before it is sent: the door answers without reading it.
    for (const auto& [type_line, want] : {std::pair{std::string("Content-Type: application/json"), json_refusal},
                                          std::pair{form_type, form_refusal}}) {
        // A bare client is used because the header has to announce 29360129 bytes, one over the
        // limit, with no body following. A server that waited for the body would leave receive()
        // without an answer.
        web::testing::Client client(served.port());
        client.send("POST /api/v1/sounds HTTP/1.1\r\nhost: test\r\nAuthorization: Bearer token-act\r\n" + type_line +
                    "\r\ncontent-length: 29360129\r\n\r\n");
        const Reply refused = client.receive();
        EXPECT_EQ(refused.status, 400u) << type_line;
        EXPECT_EQ(refused.body, want) << type_line;
    }

    // A whole body of one byte too many, as the router answers it after reading.
    const web::Router router = build_api_router(t.state);
    // This request never passes through the server, so the length check there cannot answer first
    // and the router's own check is what is tested. It still needs the token.
    web::HeaderList headers;
    headers.add("Content-Type", "application/json");
    headers.add("Authorization", "Bearer token-act");
    auto made = web::Request::make("POST", "/api/v1/sounds", std::move(headers));
    ASSERT_TRUE(made.ok());
    web::Request request = std::move(made).value();
    const std::string head = R"({"name":"big","file":")";
    // The head is 22 characters and the ending 2, so the filling is the limit less 23 letters and
    // the whole is the limit plus one.
    request.set_body(head + std::string(sound_upload_limit + 1 - head.size() - 2, 'A') + "\"}");
    // Keeps the sum above true if the head is ever changed; a body within the limit would test
    // something else.
    ASSERT_EQ(request.body().size(), sound_upload_limit + 1);
    web::Response answer;
    ::testing::internal::CaptureStdout();
    // The lambda holds the locals by reference, which works because run_task has finished the
    // coroutine before the next line reads the answer.
    quolix::testing::run_task([&]() -> Task<> { answer = co_await router.answer(request); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no action ran";
    EXPECT_EQ(answer.status, 400u);
    EXPECT_EQ(answer.body, json_refusal);
}

TEST_F(Sounds, ASoundAMenuPlaysStaysAndOnlyAnExactNameIsRemoved) {
    const Reply in_use = ask("DELETE", "/api/v1/sounds/greeting", "act");
    EXPECT_EQ(in_use.status, 422u);
    EXPECT_EQ(Json::parse(in_use.body).at("error").get<std::string>().rfind("greeting cannot be removed: ", 0), 0u)
        << in_use.body;
    EXPECT_TRUE(stored("greeting"));

    // greeting is still in the folder at this point, so the 404 comes from the capital letter and
    // not from a sound that is gone.
    const Reply other_case = ask("DELETE", "/api/v1/sounds/Greeting", "act");
    EXPECT_EQ(other_case.status, 404u);
    EXPECT_EQ(other_case.body, R"({"error":"There is no recording called Greeting.","refused":true})");

    // With the menu gone nothing plays the sound, and the request refused at the start of the test
    // now succeeds. This has to come after the other two steps, which need the sound in place.
    t.database.execute("DELETE FROM menus");
    const Reply removed = ask("DELETE", "/api/v1/sounds/greeting", "act");
    EXPECT_EQ(removed.status, 200u) << removed.body;
    EXPECT_EQ(removed.body, R"({"said":"greeting is removed."})");
    EXPECT_FALSE(stored("greeting"));
}

// A request as the router hands it on, behind the scope guard.
web::Request upload_request(const std::string& content_type, std::string body) {
    web::HeaderList headers;
    // An empty type leaves the header out altogether instead of sending it empty.
    if (!content_type.empty()) headers.add("Content-Type", content_type);
    auto made = web::Request::make("POST", "/api/v1/sounds", std::move(headers));
    // EXPECT and not ASSERT, because a fatal googletest assertion returns without a value and does
    // not compile in a function that returns one.
    EXPECT_TRUE(made.ok());
    web::Request request = std::move(made).value();
    // The plugin's name becomes the caller of the action, which is why the recorded run below
    // names crm.
    request.attach(web::Plugin{.name = "crm", .scopes = {"act"}});
    request.set_body(std::move(body));
    return request;
}

// Calls the upload's handler directly, past the router. The backend answers from what the test
// scripted and records runs and reads, so the test can see what was asked of it.
web::Response uploaded(const web::Request& request, testing::ScriptedBackend& backend) {
    web::Response answer;
    quolix::testing::run_task([&]() -> Task<> { answer = co_await run_upload_sound(request, backend); });
    return answer;
}

TEST(SoundUploadOverABackend, TheActionGetsTheFileWithoutAnyWhiteSpaceAndTheSoundIsFoundByTheFirstWord) {
    testing::ScriptedBackend backend;
    Snapshot after;
    after.sound_files.push_back({.reference = "quolix/odd\tname", .name = "odd\tname"});
    backend.snapshots = {after};
    // The sound is looked up by the sentence's text before its first blank. A tab does not end
    // that word, so odd, tab, name is found whole in the snapshot.
    backend.outcomes = {testing::done_saying("odd\tname is stored, and can be picked as an announcement now.")};
    // Blanks, tabs, line breaks, a no-break space, a line separator and an ideographic space.
    const std::string spaced = " QU Jk\tZm9v\r\nYm\xc2\xa0" "Fy\xe2\x80\xa8" "Zm\xe3\x80\x80" "9v== ";
    const web::Response answer =
        uploaded(upload_request("application/json", Json{{"file", spaced}}.dump()), backend);

    EXPECT_EQ(answer.status, 201u) << answer.body;
    EXPECT_EQ(Json::parse(answer.body).at("result"),
              Json::parse(R"({"name":"odd\tname","reference":"quolix/odd\tname"})"));
    ASSERT_EQ(backend.runs.size(), 1u);
    // This is the sent text with its white space taken out and nothing else changed. Its 16
    // letters and two equals signs are no whole number of base64 groups, yet they are passed on as
    // they stand. A missing name or file name goes as an empty text, not left out.
    const ActionArguments sent{{"sound_file", "QUJkZm9vYmFyZm9v=="}, {"sound_name", ""}, {"sound_file_name", ""}};
    EXPECT_EQ(backend.runs[0],
              (testing::RunAction{.caller = "crm", .action = "announcement.upload", .arguments = sent}));
    EXPECT_EQ(backend.reads, 1) << "only after the action";
}

TEST(SoundUploadOverABackend, AFormGivesItsBytesAsBase64AndTheFileNameOfTheLastFilePart) {
    testing::ScriptedBackend backend;
    backend.outcomes = {testing::refused_saying("That is not a WAV file.")};
    const std::string body = form({{R"(name="name")", "first"},
                                   {R"(name="file"; filename="a.wav")", "one"},
                                   {R"(name="name")", "Second"},
                                   {R"(name="file")", std::string("\0\xff\x01", 3)}});
    const web::Response refused = uploaded(upload_request(std::string("multipart/form-data; boundary=") + boundary, body), backend);

    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"That is not a WAV file.","refused":true})");
    ASSERT_EQ(backend.runs.size(), 1u);
    // The later part wins for both fields: Second replaces first, and the last file replaces the
    // one called a.wav together with its file name. The three bytes 00 ff 01 go as AP8B; the
    // length 3 is given because the leading NUL would otherwise end the text at once.
    EXPECT_EQ(backend.runs[0].arguments,
              (ActionArguments{{"sound_file", encode_base64(std::string("\0\xff\x01", 3))},
                               {"sound_name", "Second"},
                               {"sound_file_name", ""}}))
        << "a later file part without a file name leaves none";
    // After a refusal there is no new sound to look up, so no snapshot is read.
    EXPECT_EQ(backend.reads, 0);
}

TEST(SoundUploadOverABackend, AStoredSoundThatIsNotListedOrNotLiveIsNotAnsweredAsDone) {
    // No snapshot is scripted here, so welcome is in no list. The action's own sentence then comes
    // back as the error, although it reads like a success.
    testing::ScriptedBackend gone;
    gone.outcomes = {testing::done_saying("welcome is stored, and can be picked as an announcement now.")};
    const web::Response missing = uploaded(upload_request("application/json", R"({"file":""})"), gone);
    EXPECT_EQ(missing.status, 422u);
    EXPECT_EQ(missing.body, R"({"error":"welcome is stored, and can be picked as an announcement now.","refused":true})");

    testing::ScriptedBackend late;
    late.outcomes = {testing::stored_not_live("welcome is stored. It is stored, but Asterisk has not taken it up yet: x")};
    // The empty type sends no Content-Type at all, and the body is still read as JSON.
    const web::Response stored = uploaded(upload_request("", R"({"file":""})"), late);
    // Stored but not yet live is 202 and not a refusal, and the answer is given without looking
    // the sound up.
    EXPECT_EQ(stored.status, 202u);
    EXPECT_EQ(Json::parse(stored.body).at("refused"), false);
    EXPECT_EQ(late.reads, 0);
}

// The media type is read as media types are: in any case, whatever parameters follow it, and a
// longer one that merely begins like the form's is another type.
TEST(SoundUpload, OnlyAVisibleFormTypeInAnyCaseIsAForm) {
    // The type must end where the form's does, so form-datax is another type, while a blank before
    // it does no harm. A byte outside ASCII anywhere in the header, even in the boundary, makes it
    // no form.
    const struct {
        const char* type;
        bool form;
    } cases[] = {
        {"multipart/form-data; boundary=x", true},
        {"Multipart/Form-Data; boundary=x", true},
        {"MULTIPART/FORM-DATA;boundary=x", true},
        {"multipart/form-datax", false},
        {"multipart/form-data-x; boundary=x", false},
        {" multipart/form-data; boundary=x", true},
        {"multipart/form-data; boundary=\xc3\xa4", false},
        {"application/json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The body is empty throughout, so the header alone decides; the last case has no header
        // at all.
        EXPECT_EQ(is_form_upload(upload_request(c.type, "")), c.form) << c.type;
    }
}

}  // namespace
}  // namespace quolix::api
