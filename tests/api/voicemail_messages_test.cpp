// One voicemail message through the HTTP API, served on the test database with the real decide
// and a voicemail spool of the test's own.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "api/voicemail_messages.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using quolix::testing::TempDir;
using web::testing::Reply;

// The audio route's fixed 404 body. Delete and forward answer a missing message with a longer
// sentence that names the mailbox and the id.
constexpr const char* no_such_message = R"({"error":"no such message","refused":true})";

TEST(FindMessage, MatchesMailboxAndIdByteForByte) {
    Snapshot snapshot;
    snapshot.messages = {{.extension = "101", .id = "msg0000"}, {.extension = "102", .id = "Old-msg0001"}};
    // An empty result means the message was found; a Halt carries the status and sentence to
    // answer with.
    EXPECT_FALSE(find_message(snapshot, "101", "msg0000"));
    EXPECT_FALSE(find_message(snapshot, "102", "Old-msg0001"));
    struct Case {
        const char* extension;
        // Each pair is one step off a real message: the wrong mailbox, another case, a trailing or
        // leading space, and a mere prefix of the id.
        const char* id;
    } misses[] = {{"102", "msg0000"}, {"101", "MSG0000"}, {"101", "msg0000 "}, {" 101", "msg0000"}, {"101", "msg00"}};
    for (const Case& c : misses) {
        const std::optional<Halt> halt = find_message(snapshot, c.extension, c.id);
        ASSERT_TRUE(halt) << c.extension << "/" << c.id;
        EXPECT_EQ(halt->status, 404u);
        EXPECT_EQ(halt->sentence, std::string("There is no message in the mailbox of ") + c.extension + " called " + c.id + ".");
    }
}

// Gives the service a spool in a temporary folder with two messages for 101 and none for 102. A
// message in INBOX goes by its bare file name, while one in Old gets the folder in front:
// Old/msg0001 is Old-msg0001.
struct Messages : testing::ServedApi {
    Messages() {
        t.state->voicemail = (root.path() / "voicemail").string();
        t.database.execute("INSERT INTO endpoints (extension, display_name, secret) VALUES ('101', 'A', 's'), ('102', 'B', 's')");
        root.write("voicemail/quolix/101/INBOX/msg0000.txt", "[message]\ncallerid=0301\n");
        root.write("voicemail/quolix/101/INBOX/msg0000.wav", wav);
        root.write("voicemail/quolix/101/Old/msg0001.txt", "[message]\n");
        // The upper-case ending is deliberate variety: the audio and delete tests expect this file
        // to be found just like a .wav.
        root.write("voicemail/quolix/101/Old/msg0001.WAV", "RIFF-old");
    }
    std::filesystem::path mailbox(const std::string& extension, const std::string& folder = "INBOX") {
        return root.path() / "voicemail" / "quolix" / extension / folder;
    }
    // The reply and what the API's action log said while it ran.
    std::pair<Reply, std::string> logged(const std::string& method, const std::string& target,
                                         std::optional<std::string> body = std::nullopt) {
        ::testing::internal::CaptureStdout();
        // The capture has to be running before the request and is read only after the reply is
        // complete, so the text holds what this one request printed.
        Reply reply = body ? send_json(method, target, "act", *body) : ask(method, target, "act");
        return {std::move(reply), ::testing::internal::GetCapturedStdout()};
    }

    TempDir root;
    // The length is given because the bytes contain zeros, at which a plain C string would end: 4
    // for RIFF, 4 for the size field, 4 for WAVE and 1 for \xff make 13. The \xff also shows that
    // audio is passed on without being treated as text.
    const std::string wav = std::string("RIFF\x24\0\0\0WAVE\xff", 13);
};

TEST_F(Messages, TheAudioIsTheWavAsItLiesOr404) {
    struct Case {
        const char* target;
        unsigned status;
        std::string body;
    };
    // Mailbox 102 exists but is empty, so a message of 101 must not be found through it. In the
    // last row %2F decodes to a slash, making the extension "../../etc", which matches no mailbox
    // and gets the same 404.
    const Case cases[] = {
        {"/api/v1/messages/101/msg0000/audio", 200, wav},
        {"/api/v1/messages/101/Old-msg0001/audio", 200, "RIFF-old"},
        {"/api/v1/messages/101/msg0009/audio", 404, no_such_message},
        {"/api/v1/messages/102/msg0000/audio", 404, no_such_message},
        {"/api/v1/messages/..%2F..%2Fetc/msg0000/audio", 404, no_such_message},
    };
    for (const Case& c : cases) {
        const Reply reply = ask("GET", c.target, "audio");
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        EXPECT_EQ(reply.headers.get("content-type"), c.status == 200 ? "audio/wav" : "application/json") << c.target;
    }
    // The .txt file stays behind, so the message still has its description and only the sound is
    // missing.
    std::filesystem::remove(mailbox("101") / "msg0000.wav");
    EXPECT_EQ(ask("GET", "/api/v1/messages/101/msg0000/audio", "audio").body, no_such_message)
        << "a message whose audio went after it was listed";
}

TEST_F(Messages, DeleteRemovesAWaitingMessageAndRunsNothingForAMissingOne) {
    // The lookup comes before the action, which is why the log stays empty for an id that does not
    // exist.
    const auto [missing, missing_log] = logged("DELETE", "/api/v1/messages/101/msg0009");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no message in the mailbox of 101 called msg0009.","refused":true})");
    EXPECT_EQ(missing_log, "") << "no action runs";

    const auto [done, done_log] = logged("DELETE", "/api/v1/messages/101/Old-msg0001");
    EXPECT_EQ(done.status, 200u) << done.body;
    EXPECT_EQ(done.body, R"({"said":"The message 101/Old-msg0001 is gone."})") << "Said alone, without a result";
    EXPECT_EQ(done_log, "api       act performed message.drop\n");
    // Both files of the message must go, the description as well as the sound, while the message
    // in INBOX stays untouched.
    EXPECT_FALSE(std::filesystem::exists(mailbox("101", "Old") / "msg0001.WAV"));
    EXPECT_FALSE(std::filesystem::exists(mailbox("101", "Old") / "msg0001.txt"));
    EXPECT_TRUE(std::filesystem::exists(mailbox("101") / "msg0000.wav"));
}

TEST_F(Messages, ForwardReadsTheBodyThenFindsTheMessageThenLetsTheActionAnswer) {
    struct Case {
        const char* name;
        const char* target;
        const char* body;
        unsigned status;
        // Compared as a prefix, because the two 400 answers go on with the JSON parser's own
        // wording.
        const char* answer;
        const char* log;
    };
    // The rows follow the order of the checks. The first has a broken body and a missing message
    // and gets 400, so the body is read first. The third is readable but names no message and gets
    // 404 with an empty log. The last two reach the action, which logs its run even though it
    // refuses with 422.
    const Case cases[] = {
        {"not JSON, for a missing message", "/api/v1/messages/101/msg0009/forward", "{to:", 400,
         R"({"error":"That is not the JSON this takes: Failed to parse the request body as JSON: )", ""},
        {"JSON of another shape", "/api/v1/messages/101/msg0000/forward", R"({"to":102})", 400,
         R"({"error":"That is not the JSON this takes: Failed to deserialize the JSON body into the target type: )", ""},
        {"a missing message", "/api/v1/messages/102/msg0000/forward", R"({"to":"101"})", 404,
         R"({"error":"There is no message in the mailbox of 102 called msg0000.","refused":true})", ""},
        {"a missing extension", "/api/v1/messages/101/msg0000/forward", R"({"to":"109"})", 422,
         R"({"error":"There is no extension 109, so it has no mailbox to put it in.","refused":true})",
         "api       act performed message.forward\n"},
        {"no extension at all", "/api/v1/messages/101/msg0000/forward", R"({"to":""})", 422,
         R"({"error":"Pick whose mailbox it goes to, under Forward to.","refused":true})",
         "api       act performed message.forward\n"},
    };
    for (const Case& c : cases) {
        const auto [reply, log] = logged("POST", c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body.rfind(c.answer, 0), 0u) << c.name << ": " << reply.body;
        EXPECT_EQ(log, c.log) << c.name;
    }
    // The fixture never creates a folder for 102, so its mere existence would betray a copy made
    // by one of the refused requests.
    EXPECT_FALSE(std::filesystem::exists(mailbox("102"))) << "nothing was copied";

    // The body is the one that succeeds just below; only the JSON content type is absent, so that
    // alone causes the 400.
    const Reply unmarked = ask("POST", "/api/v1/messages/101/msg0000/forward", "act", R"({"to":"102"})");
    EXPECT_EQ(unmarked.status, 400u);
    EXPECT_EQ(unmarked.body,
              R"({"error":"That is not the JSON this takes: Expected request with `Content-Type: application/json`","refused":true})");

    const auto [done, log] = logged("POST", "/api/v1/messages/101/msg0000/forward", R"({"to":"102"})");
    EXPECT_EQ(done.status, 200u) << done.body;
    EXPECT_EQ(done.body, R"({"said":"A copy is in the mailbox of 102 now."})");
    EXPECT_EQ(log, "api       act performed message.forward\n");
    // The copy arrives as msg0000 in the INBOX of 102, which was empty, and is compared byte for
    // byte with the original audio.
    EXPECT_EQ(quolix::testing::read_file(mailbox("102") / "msg0000.wav"), wav);
    EXPECT_TRUE(std::filesystem::exists(mailbox("101") / "msg0000.wav")) << "the message stays in its mailbox";
}

}  // namespace
}  // namespace quolix::api
