// One waiting voicemail message in a spool of the test's own, read through every door of the
// assembled router that lists the spool: the HTTP API, the administration screens, the phone app
// and the plugins' state.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "credentials/tokens.hpp"
#include "serving/router_assembly.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"
#include "web/served.hpp"

namespace quolix {
namespace {

using testing::TempDir;
using testing::TestState;
using web::testing::Client;
using web::testing::Reply;
using web::testing::Served;

// Puts one voicemail message into a temporary spool and asks the assembled router for it over HTTP
// in five ways, each with the credential its row in the table names. The fixture inserts the user,
// session, app token and plugin those credentials belong to, then writes the message's text and
// sound files. The single test walks a table of requests and looks for given texts in each answer.
// State, database and folder are shared by all the requests.
struct SpoolReaders : ::testing::Test {
    SpoolReaders() {
        t.state->voicemail = (root.path() / "voicemail").string();
        t.state->sounds = (root.path() / "sounds").string();
        // The user goes in before the session and the app token, whose inserts select its id.
        // Tokens are stored as fingerprints, while the requests carry the plain text, such as
        // "anna-token".
        t.database.execute(
            "INSERT INTO endpoints (extension, display_name, secret) VALUES ('205', 'Front desk', 's');"
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true);"
            "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT '" + fingerprint_token("anna-session") +
            "', id, now() + interval '1 day' FROM users WHERE username = 'anna';"
            "INSERT INTO app_tokens (fingerprint, user_id) SELECT '" + fingerprint_token("anna-token") +
            "', id FROM users WHERE username = 'anna';"
            "INSERT INTO plugins (name, fingerprint, scopes) VALUES ('reader', '" + fingerprint_token("token-reader") +
            "', '{read}')");
        root.write("voicemail/quolix/205/INBOX/msg0000.txt",
                   "[message]\ncallerid=\"Ada\" <030123456>\norigdate=Mon Dec 14 09:30:00 AM UTC 2026\nduration=12\n");
        // The length is given because the text holds zero bytes: without it the string would end
        // after five bytes, not twelve.
        root.write("voicemail/quolix/205/INBOX/msg0000.wav", std::string("RIFF\x24\0\0\0WAVE", 12));
    }

    // Members are built in this order and before the constructor's body, so the router is
    // assembled before the folders are set and the rows inserted. The server goes first on
    // destruction, ahead of the state and the folder.
    TempDir root;
    TestState t;
    Served served{assemble_router(t.state)};
};

TEST_F(SpoolReaders, EveryDoorListsTheWaitingMessage) {
    const std::string session = "cookie: quolix_session=anna-session";
    const std::string json = "content-type: application/json";
    // Sent as the whole body to the screens, and nested as "payload" for the phone app.
    const std::string open_messages = R"({"action":"open","arguments":{"area":"messages"}})";
    struct Door {
        const char* name;
        const char* method;
        const char* target;
        std::vector<std::string> headers;
        std::string body;
        std::vector<std::string> shows;  // texts the answer holds
    } doors[] = {
        {"the API's list", "GET", "/api/v1/messages", {"authorization: Bearer token-reader"}, "",
         {R"("extension":"205")", R"("id":"msg0000")", "030123456"}},
        {"the API's count", "GET", "/api/v1", {"authorization: Bearer token-reader"}, "", {R"("messages":1)"}},
        {"the screens' Messages area", "POST", "/api/surface/action", {session, json}, open_messages,
         {"message:205/msg0000"}},
        {"the phone app's Messages area", "POST", "/ruvato/event", {"authorization: Bearer anna-token", json},
         R"({"event":"action","payload":)" + open_messages + "}", {"message:205/msg0000"}},
        {"the plugins' state", "GET", "/api/plugin/state", {"authorization: Bearer token-reader"}, "",
         {"message:205/msg0000"}},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const Reply reply = Client(served.port())
                                .request(door.method, door.target, door.headers,
                                         door.body.empty() ? std::nullopt : std::optional<std::string>(door.body));
        // A wrong status ends the whole test, leaving later doors untried; a missing text below
        // only records a failure.
        ASSERT_EQ(reply.status, 200u) << reply.body;
        for (const std::string& text : door.shows) EXPECT_NE(reply.body.find(text), std::string::npos) << text << "\n" << reply.body;
    }
}

}  // namespace
}  // namespace quolix
