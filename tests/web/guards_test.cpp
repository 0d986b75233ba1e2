#include "web/guards.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "core/base64.hpp"
#include "credentials/tokens.hpp"
#include "support/run_task.hpp"
#include "support/test_state.hpp"
#include "web/served.hpp"

namespace quolix::web {
namespace {

using quolix::testing::run_task;
using quolix::testing::TestState;

// A router with one guarded route that tells what the guard attached.
Router guarded_by(Guard guard) {
    Router router;
    auto& group = router.group();
    group.guard(std::move(guard));
    group.get("/probe", [](Request& request) -> Task<Response> {
        std::string who = "nobody";
        if (const auto* person = request.attached<SignedIn>()) who = person->username + (person->is_admin ? " (admin)" : "");
        if (const auto* plugin = request.attached<Plugin>()) who = plugin->name + " " + std::to_string(plugin->scopes.size());
        co_return Response::text(200, who);
    });
    return router;
}

Response ask(const Router& router, const std::string& target, HeaderList headers = {}) {
    auto request = Request::make("GET", target, std::move(headers));
    EXPECT_TRUE(request);
    Response response;
    run_task([&]() -> Task<> { response = co_await router.answer(*request); });
    return response;
}

// An Authorization header of basic authentication with the pair.
std::string basic(std::string_view pair) { return "Basic " + encode_base64(pair); }

struct Case {
    const char* name;
    std::string target;
    HeaderList headers;
    unsigned status;
    std::string body;
};

void check(const Router& router, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Response response = ask(router, c.target, c.headers);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
}

TEST(Guards, DialplanAndIntegrationSecretsAreComparedAndAnEmptySecretRefusesAll) {
    TestState t;
    t.state->dialplan_secret = "";
    t.state->integration_secret = "";
    check(guarded_by(dialplan_secret_guard(t.state)), {
        {"no secret configured, none given", "/probe", {}, 401, "no"},
        {"no secret configured, empty given", "/probe?secret=", {}, 401, "no"},
        {"no secret configured, empty header", "/probe", {{"X-Quolix-Secret", ""}}, 401, "no"},
    });
    check(guarded_by(integration_secret_guard(t.state)), {
        {"no secret configured, empty bearer", "/probe", {{"Authorization", "Bearer "}}, 401, "no"},
    });

    t.state->dialplan_secret = "s3cret";
    t.state->integration_secret = "in7egration";
    check(guarded_by(dialplan_secret_guard(t.state)), {
        {"right secret", "/probe?secret=s3cret", {}, 200, "nobody"},
        {"right secret, percent-encoded", "/probe?secret=s3c%72et", {}, 200, "nobody"},
        {"wrong secret", "/probe?secret=s3creT", {}, 401, "no"},
        {"missing secret", "/probe", {}, 401, "no"},
        {"right secret beside UTF-8", "/probe?secret=s3cret&caller=J%C3%BCrgen+M", {}, 200, "nobody"},
        {"a bad percent escape", "/probe?secret=s3cret&caller=100%", {}, 400,
         "Failed to deserialize query string: invalid percent escape"},
        {"an escape of one digit", "/probe?secret=s3cret%2", {}, 400,
         "Failed to deserialize query string: invalid percent escape"},
        {"bytes that are not UTF-8", "/probe?secret=s3cret&caller=%FF", {}, 400,
         "Failed to deserialize query string: invalid UTF-8"},
        {"unreadable without a secret", "/probe?caller=%zz", {}, 400,
         "Failed to deserialize query string: invalid percent escape"},
        // The dial plan's own form: the secret in a header, once for each time the channel set it.
        {"right secret in the header", "/probe?caller=201", {{"X-Quolix-Secret", "s3cret"}}, 200, "nobody"},
        {"header name in another case", "/probe", {{"x-quolix-secret", "s3cret"}}, 200, "nobody"},
        {"the header twice, both right", "/probe", {{"X-Quolix-Secret", "s3cret"}, {"X-Quolix-Secret", "s3cret"}},
         200, "nobody"},
        {"the header twice, one wrong", "/probe", {{"X-Quolix-Secret", "s3cret"}, {"X-Quolix-Secret", "guess"}},
         401, "no"},
        {"wrong header beside the right query", "/probe?secret=s3cret", {{"X-Quolix-Secret", "guess"}}, 401, "no"},
        {"empty header", "/probe", {{"X-Quolix-Secret", ""}}, 401, "no"},
        // The dial plan's login: basic authentication as "quolix" with the secret.
        {"the login", "/probe?caller=201", {{"Authorization", basic("quolix:s3cret")}}, 200, "nobody"},
        {"the login, the scheme in any case", "/probe", {{"Authorization", "bASIC " + encode_base64("quolix:s3cret")}},
         200, "nobody"},
        {"the login with a wrong secret", "/probe", {{"Authorization", basic("quolix:s3creT")}}, 401, "no"},
        {"the login under another name", "/probe", {{"Authorization", basic("admin:s3cret")}}, 401, "no"},
        {"the secret alone", "/probe", {{"Authorization", basic("s3cret")}}, 401, "no"},
        {"no base64", "/probe", {{"Authorization", "Basic quolix:s3cret"}}, 401, "no"},
        {"a wrong login beside the right query", "/probe?secret=s3cret", {{"Authorization", basic("quolix:guess")}},
         401, "no"},
        {"the secret as a bearer token", "/probe", {{"Authorization", "Bearer s3cret"}}, 401, "no"},
    });

    // Once this process has made its own dial plan live, the secret counts only as its login.
    t.state->dialplan_login_live = true;
    check(guarded_by(dialplan_secret_guard(t.state)), {
        {"the login", "/probe?caller=201", {{"Authorization", basic("quolix:s3cret")}}, 200, "nobody"},
        {"the query's secret", "/probe?secret=s3cret", {}, 401, "no"},
        {"the secret's own header", "/probe", {{"X-Quolix-Secret", "s3cret"}}, 401, "no"},
        {"a query that cannot be read is still said", "/probe?caller=%zz", {}, 400,
         "Failed to deserialize query string: invalid percent escape"},
    });
    check(guarded_by(integration_secret_guard(t.state)), {
        {"right bearer", "/probe", {{"Authorization", "Bearer in7egration"}}, 200, "nobody"},
        {"lower-case scheme", "/probe", {{"Authorization", "bearer in7egration"}}, 200, "nobody"},
        {"no header", "/probe", {}, 401, "no"},
    });
}

// Every refused call back of the dial plan is said in the log with its cause and what to do; a cause
// said once is not said again within a minute, while another cause is.
TEST(Guards, ARefusedDialPlanCallBackIsSaidWithItsCause) {
    TestState t;
    t.state->dialplan_secret = "s3cret";
    struct Refused {
        const char* name;
        std::string target;
        HeaderList headers;
        bool login_live;
        std::string said;  // the start of the WARNING line after "refused: "
    } cases[] = {
        {"the login with another secret", "/probe", {{"Authorization", basic("quolix:other")}}, false,
         "it logs in with another secret than QUOLIX_DIALPLAN_SECRET of this service"},
        {"a login of another form", "/probe", {{"Authorization", "Signed v2=abc"}}, false,
         "it logs in in a way this quolix does not know, as a dial plan written by a newer release may"},
        {"another name", "/probe", {{"Authorization", basic("admin:s3cret")}}, true,
         "it logs in in a way this quolix does not know"},
        {"the older form once the login is live", "/probe?secret=s3cret", {}, true,
         "it does not log in, as dial plans of earlier releases did not"},
        {"an older header with another secret", "/probe", {{"X-Quolix-Secret", "other"}}, false,
         "it sends a secret of its own (as dial plans of earlier releases did) that is not QUOLIX_DIALPLAN_SECRET"},
        {"an older query with another secret", "/probe?secret=other", {}, false, "it sends a secret of its own"},
        {"nothing at all", "/probe", {}, false, "it carries neither the dial plan's login nor a secret"},
    };
    for (const auto& c : cases) {
        t.state->dialplan_login_live = c.login_live;
        const Router router = guarded_by(dialplan_secret_guard(t.state));
        ::testing::internal::CaptureStderr();
        const Response first = ask(router, c.target, c.headers);
        const Response again = ask(router, c.target, c.headers);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first.status, 401u) << c.name;
        EXPECT_EQ(again.status, 401u) << c.name;
        const std::string start = "WARNING   a call back from the dial plan was refused: " + c.said;
        EXPECT_EQ(err.rfind(start, 0), 0u) << c.name << "\n" << err;
        EXPECT_NE(err.find("quolix config write"), std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": said once a minute\n" << err;
    }

    t.state->dialplan_login_live = false;
    const Router router = guarded_by(dialplan_secret_guard(t.state));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ask(router, "/probe", {{"Authorization", basic("quolix:s3cret")}}).status, 200u);
    EXPECT_EQ(ask(router, "/probe?secret=s3cret").status, 200u);
    EXPECT_EQ(ask(router, "/probe", {{"Authorization", basic("quolix:other")}}).status, 401u);
    EXPECT_EQ(ask(router, "/probe", {}).status, 401u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "a taken call back says nothing; two causes, two lines\n"
                                                           << err;
}

TEST(Guards, SessionNamesALiveSessionOnly) {
    TestState t;
    t.database.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES "
        "('" + fingerprint_token("anna-live") + "', (SELECT id FROM users WHERE username = 'anna'), now() + interval '1 day'),"
        "('" + fingerprint_token("ben-live") + "', (SELECT id FROM users WHERE username = 'ben'), now() + interval '1 day'),"
        "('" + fingerprint_token("anna-old") + "', (SELECT id FROM users WHERE username = 'anna'), now() - interval '1 second')");
    check(guarded_by(session_guard(t.state)), {
        {"administrator", "/probe", {{"Cookie", "quolix_session=anna-live"}}, 200, "anna (admin)"},
        {"among other cookies", "/probe", {{"Cookie", "theme=dark; quolix_session=ben-live"}}, 200, "ben"},
        {"expired session", "/probe", {{"Cookie", "quolix_session=anna-old"}}, 401, "sign in first"},
        {"unknown session", "/probe", {{"Cookie", "quolix_session=nobody"}}, 401, "sign in first"},
        {"no cookie", "/probe", {}, 401, "sign in first"},
    });
}

// A session the database could not check says nothing of the person: over a real socket, with a
// pool whose role may not read the sessions, the guard answers 503 rather than "sign in first".
TEST(Guards, ASessionTheDatabaseCouldNotCheckIs503NotSignInFirst) {
    TestState t;
    t.database.execute(
        "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true);"
        "INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('" + fingerprint_token("anna-live") +
        "', (SELECT id FROM users WHERE username = 'anna'), now() + interval '1 day')");
    const std::string role = "quolix_no_sessions_" + t.database.name();
    auto on_cluster = [](const std::string& sql) {
        pqxx::connection connection(quolix::testing::test_cluster_conninfo());
        pqxx::nontransaction work(connection);
        work.exec0(sql);
    };
    on_cluster("CREATE ROLE " + role + " LOGIN");
    t.database.execute("GRANT USAGE ON SCHEMA public TO " + role + "; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                       role + "; REVOKE SELECT ON sessions FROM " + role);
    auto limited = DbClient::connect(t.database.conninfo() + " user=" + role);
    ASSERT_TRUE(limited) << limited.error().text();
    std::shared_ptr<DbClient> own = std::exchange(t.state->db, std::move(*limited));
    {
        testing::Served served(guarded_by(session_guard(t.state)));
        const testing::Reply unchecked =
            testing::Client(served.port()).request("GET", "/probe", {"Cookie: quolix_session=anna-live"});
        EXPECT_EQ(unchecked.status, 503u);
        EXPECT_EQ(unchecked.body,
                  "The session could not be checked just now: the database did not answer. Ask again in a moment.");
        const testing::Reply none = testing::Client(served.port()).request("GET", "/probe");
        EXPECT_EQ(none.status, 401u) << "without a cookie there is nothing to check";
        EXPECT_EQ(none.body, "sign in first");
    }
    t.state->db = std::move(own);
    t.database.execute("DROP OWNED BY " + role);
    on_cluster("DROP ROLE " + role);
}

TEST(Guards, PluginTokenOfAnActivePluginAttachesItAndRecordsItsUse) {
    TestState t;
    t.database.execute(
        "INSERT INTO plugins (name, fingerprint, scopes, is_active) VALUES "
        "('crm', '" + fingerprint_token("crm-token") + "', '{read,act}', true),"
        "('old', '" + fingerprint_token("old-token") + "', '{read}', false),"
        "('odd', '" + fingerprint_token("odd-token") + "', '{read,\"audio;act\"}', true)");
    check(guarded_by(plugin_token_guard(t.state)), {
        {"active plugin", "/probe", {{"Authorization", "Bearer crm-token"}}, 200, "crm 2"},
        {"a scope with a semicolon is one scope", "/probe", {{"Authorization", "Bearer odd-token"}}, 200, "odd 2"},
        {"inactive plugin", "/probe", {{"Authorization", "Bearer old-token"}}, 401, "no"},
        {"two blanks look up another token", "/probe", {{"Authorization", "Bearer  crm-token"}}, 401, "no"},
        {"the scheme in any case", "/probe", {{"Authorization", "bEARER crm-token"}}, 200, "crm 2"},
        {"no header", "/probe", {}, 401, "no"},
    });
    pqxx::connection c(t.database.conninfo());
    pqxx::nontransaction work(c);
    EXPECT_FALSE(work.exec1("SELECT last_seen_at FROM plugins WHERE name = 'crm'")[0].is_null());
    EXPECT_TRUE(work.exec1("SELECT last_seen_at FROM plugins WHERE name = 'old'")[0].is_null());
}

// The last use is stamped at most once a minute; within the minute a request only reads.
TEST(Guards, PluginUseIsStampedAtMostOnceAMinute) {
    TestState t;
    t.database.execute("INSERT INTO plugins (name, fingerprint, scopes) VALUES ('crm', '" +
                       fingerprint_token("crm-token") + "', '{read}')");
    const Router router = guarded_by(plugin_token_guard(t.state));
    struct Step {
        const char* name;
        const char* stamped;  // last_seen_at before the request
        bool moves;
    };
    const Step steps[] = {
        {"never seen", "NULL", true},
        {"seen half a minute ago", "now() - interval '30 seconds'", false},
        {"seen two minutes ago", "now() - interval '2 minutes'", true},
    };
    for (const auto& step : steps) {
        t.database.execute(std::string("UPDATE plugins SET last_seen_at = ") + step.stamped);
        const std::string before = t.database.first_text("SELECT COALESCE(last_seen_at::text, 'never') FROM plugins");
        EXPECT_EQ(ask(router, "/probe", {{"Authorization", "Bearer crm-token"}}).status, 200u) << step.name;
        const std::string after = t.database.first_text("SELECT COALESCE(last_seen_at::text, 'never') FROM plugins");
        EXPECT_EQ(after != before, step.moves) << step.name << ": " << before << " then " << after;
        EXPECT_EQ(t.database.first_text("SELECT last_seen_at > now() - interval '1 minute' FROM plugins"), "t")
            << step.name << ": the stamp is never older than a minute after a use";
    }
}

TEST(Guards, NoCacheLayerReplacesWhatTheHandlerSet) {
    Response response = Response::text(200, "x").with_header("cache-control", "max-age=60");
    no_cache_layer(response);
    EXPECT_EQ(response.headers.get("cache-control"), "no-cache");
}

}  // namespace
}  // namespace quolix::web
