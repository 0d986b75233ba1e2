// The phone app's event route, served on a real socket over the test database.

#include "web/app_events.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "credentials/tokens.hpp"
#include "served.hpp"
#include "support/test_state.hpp"
#include "support/widget_text_check.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using quolix::testing::TestState;
using testing::Client;
using testing::Reply;
using testing::Served;

constexpr const char* domain = "pbx.example";

Router event_router(std::shared_ptr<AppState> state) {
    Router router;
    router.group().post("/ruvato/event", receive_app_event(std::move(state)));
    return router;
}

struct AppEvents : ::testing::Test {
    AppEvents() {
        t.state->sip_domain.set(domain);
        t.database.execute(
            "INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'x', true), ('ben', 'x', false),"
            " ('carl', 'x', false);"
            "INSERT INTO app_tokens (fingerprint, user_id) SELECT '" + fingerprint_token("anna-token") +
            "', id FROM users WHERE username = 'anna';"
            "INSERT INTO app_tokens (fingerprint, user_id) SELECT '" + fingerprint_token("ben-token") +
            "', id FROM users WHERE username = 'ben';"
            "INSERT INTO app_tokens (fingerprint, user_id) SELECT '" + fingerprint_token("carl-token") +
            "', id FROM users WHERE username = 'carl';"
            "INSERT INTO endpoints (extension, display_name, secret, user_id) SELECT '10', 'Anna Arm', 'anna-sip', id"
            " FROM users WHERE username = 'anna';"
            "INSERT INTO endpoints (extension, display_name, secret, user_id) SELECT e, '', 'ben-sip', id"
            " FROM users, (VALUES ('20'), ('21')) AS x (e) WHERE username = 'ben';");
    }

    // Posts a body with the given extra header lines.
    Reply post(const std::string& body, std::vector<std::string> headers) {
        headers.push_back("content-type: application/json");
        Client client(served.port());
        return client.request("POST", "/ruvato/event", headers, body);
    }
    Reply post(const json& body, const std::string& authorization = "") {
        std::vector<std::string> headers;
        if (!authorization.empty()) headers.push_back("authorization: " + authorization);
        return post(body.dump(), headers);
    }

    // How many tokens were seen in the last minute.
    std::string seen_lately() {
        pqxx::connection c(t.database.conninfo());
        pqxx::nontransaction work(c);
        return work.exec1("SELECT count(*) FROM app_tokens WHERE last_seen_at > now() - interval '1 minute'")[0]
            .as<std::string>();
    }
    void forget_seen() { t.database.execute("UPDATE app_tokens SET last_seen_at = NULL"); }

    TestState t;
    Served served{event_router(t.state)};
};

TEST_F(AppEvents, AnswersEachEventByWhoIsAsking) {
    const json hello_unpaired = {{"workspace", true}, {"name", domain}, {"chat", false}};
    const json anna_line = {{"id", "10@pbx.example"}, {"label", "Anna Arm"}, {"transport", "udp"},
                            {"host", domain}, {"port", "5060"}, {"domain", domain},
                            {"authUser", "10"}, {"displayName", "Anna Arm"}, {"password", "anna-sip"},
                            {"enabled", true}};
    struct Token {
        const char* name;
        std::string authorization;
        bool paired;
        json hello;      // when paired
        json provision;  // when paired
    };
    const Token tokens[] = {
        {"no token", "", false, {}, {}},
        // The scheme's name is read in any case, as HTTP's schemes are.
        {"bearer in small letters", "bearer anna-token", true,
         {{"workspace", true}, {"name", domain}, {"chat", false}, {"section", "Administration"}},
         {{"line", anna_line}}},
        {"an empty bearer", "Bearer ", false, {}, {}},
        {"two blanks before the token", "Bearer  anna-token", false, {}, {}},
        {"an unknown token", "Bearer nobody-token", false, {}, {}},
        {"paired administrator", "Bearer anna-token", true,
         {{"workspace", true}, {"name", domain}, {"chat", false}, {"section", "Administration"}},
         {{"line", anna_line}}},
        {"paired non-administrator", "Bearer ben-token", true,
         {{"workspace", true}, {"name", domain}, {"chat", false}, {"section", nullptr}},
         {{"line", nullptr}}},
    };
    for (const Token& token : tokens) {
        struct Event {
            const char* name;
            json body;
            json paired_answer;
        } events[] = {
            {"hello", {{"event", "hello"}}, token.hello},
            {"provision", {{"event", "provision"}, {"payload", nullptr}}, token.provision},
            {"contacts.search without a query", {{"event", "contacts.search"}}, {{"results", json::array()}}},
            {"a name not in the table", {{"event", "weather"}, {"payload", {{"query", "x"}}}}, json::object()},
            {"an event that is not a text", {{"event", 7}}, json::object()},
            {"a body that is not an object", json::array({"hello"}), json::object()},
        };
        for (const Event& event : events) {
            SCOPED_TRACE(std::string(token.name) + ", " + event.name);
            forget_seen();
            const Reply reply = post(event.body, token.authorization);
            if (token.paired) {
                ASSERT_EQ(reply.status, 200u) << reply.body;
                EXPECT_EQ(reply.headers.get("content-type"), "application/json");
                EXPECT_EQ(json::parse(reply.body), event.paired_answer);
                EXPECT_EQ(seen_lately(), "1") << "a paired request moves last_seen_at";
            } else if (std::string_view(event.name) == "hello") {
                ASSERT_EQ(reply.status, 200u) << reply.body;
                EXPECT_EQ(json::parse(reply.body), hello_unpaired);
                EXPECT_EQ(seen_lately(), "0");
            } else {
                EXPECT_EQ(reply.status, 401u);
                EXPECT_EQ(reply.body, "unpaired");
                EXPECT_EQ(reply.headers.get("content-type"), "text/plain; charset=utf-8");
                EXPECT_EQ(seen_lately(), "0");
            }
        }
    }
}

TEST_F(AppEvents, SectionFollowsTheAcceptLanguage) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        const char* section;
    } cases[] = {
        {"no header", {}, "Administration"},
        {"German", {"accept-language: de"}, "Verwaltung"},
        {"German of a region first", {"accept-language: de-AT, en;q=0.5"}, "Verwaltung"},
        {"English first", {"accept-language: en, de"}, "Administration"},
        {"not plain ASCII", {"accept-language: de\xc3\xa9"}, "Administration"},
    };
    for (const auto& c : cases) {
        auto headers = c.headers;
        headers.push_back("authorization: Bearer anna-token");
        const Reply reply = post(R"({"event": "hello"})", headers);
        ASSERT_EQ(reply.status, 200u) << c.name;
        EXPECT_EQ(json::parse(reply.body)["section"], c.section) << c.name;
    }
}

// The widgets of a screen reply, read; the reply itself checked on the way.
quolix::testing::WidgetTextReading screen_of(const Reply& reply) {
    EXPECT_EQ(reply.status, 200u) << reply.body;
    const json body = json::parse(reply.body);
    quolix::testing::expect_surface_reply_ok(body);
    EXPECT_FALSE(body.contains("who")) << "the phone app's screens name nobody";
    return quolix::testing::read_widget_text(body["widgets"].get<std::string>());
}

// The texts of one argument of every widget of that name, in the order of the screen.
std::vector<std::string> texts_of(const quolix::testing::WidgetTextReading& screen, const char* widget, const char* key) {
    std::vector<std::string> texts;
    for (const auto* found : quolix::testing::find_widgets(screen, widget)) texts.push_back(found->text_of(key));
    return texts;
}

using Texts = std::vector<std::string>;

TEST_F(AppEvents, TheCallCardFindsTheCallerHoweverTheNumberArrives) {
    t.database.execute(
        "INSERT INTO contacts (number, name, company) VALUES ('0301234', 'Dora Dach', 'Acme');"
        "INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, talk_ms, human_answered_at, started_at)"
        " SELECT 'c' || n, 'pbx', '0301234', '10', CASE WHEN n % 2 = 0 THEN '12' END, n * 1000,"
        " CASE WHEN n % 2 = 0 THEN now() END, now() - n * interval '1 hour' FROM generate_series(1, 7) AS n;"
        "INSERT INTO calls (id, pbx_domain, from_number, dialled, started_at) VALUES ('other', 'pbx', '0899', '10', now())");
    struct Case {
        const char* name;
        json payload;
        Texts facts;
        std::size_t lines;
    } cases[] = {
        {"international form", {{"number", "+49 30 1234"}}, {"0301234", "Dora Dach", "Acme"}, 5},
        {"national form", {{"number", "030 1234"}}, {"0301234", "Dora Dach", "Acme"}, 5},
        {"a number nobody knows", {{"number", "0401"}}, {"0401"}, 0},
        {"no number", json::object(), {""}, 0},
        {"a payload that is not an object", "0301234", {""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = screen_of(post(json{{"event", "call"}, {"payload", c.payload}}, "Bearer ben-token"));
        EXPECT_EQ(texts_of(screen, "Fact", "value"), c.facts);
        EXPECT_EQ(texts_of(screen, "Line", "title").size(), c.lines);
        EXPECT_EQ(texts_of(screen, "Action", "label").size(), c.facts.size() == 1 ? 1u : 0u) << "Remember them";
    }
    // The newest first: the odd hours were missed, the even ones answered by 12.
    const auto screen = screen_of(post(json{{"event", "call"}, {"payload", {{"number", "0301234"}}}}, "Bearer ben-token"));
    EXPECT_EQ(texts_of(screen, "Line", "badge"), (Texts{"missed", "answered", "missed", "answered", "missed"}));
    EXPECT_EQ(texts_of(screen, "Line", "figure"), (Texts{"1s", "2s", "3s", "4s", "5s"}));

    // A caller the phone book does not know: the form to remember them under a name.
    const auto unknown = screen_of(post(json{{"event", "call"}, {"payload", {{"number", "0401"}}}}, "Bearer ben-token"));
    EXPECT_EQ(texts_of(unknown, "Note", "text"), Texts{"Not in the phonebook."});
    EXPECT_EQ(texts_of(unknown, "Action", "label"), Texts{"Remember them"});
    const auto remember = quolix::testing::find_widgets(unknown, "Action");
    EXPECT_EQ(remember[0]->member("onTap")->text, "contact.add");
    EXPECT_EQ(remember[0]->member("onTap")->text_of("number"), "0401");
}

TEST_F(AppEvents, TheSectionIsTheOverviewForAnAdministratorAlone) {
    EXPECT_EQ(post(json{{"event", "section"}}, "Bearer ben-token").body, "{}");
    const Reply reply = post(json{{"event", "section"}}, "Bearer anna-token");
    const auto screen = screen_of(reply);
    EXPECT_FALSE(quolix::testing::find_widgets(screen, "Head").empty());
    ASSERT_FALSE(screen.widgets.empty());
    EXPECT_EQ(screen.widgets.back().text_of("title"), "Change something") << "the areas to change close it";
    const json body = json::parse(reply.body);
    EXPECT_FALSE(body.contains("rail") || body.contains("live")) << "no rail without a person";
}

TEST_F(AppEvents, ActionsAnswerWithAScreenOrANote) {
    const json remember = {{"action", "contact.add"}, {"arguments", {{"name", "Zoe"}, {"number", "+49 30 99"}}}};
    const json open_queues = {{"action", "open"}, {"arguments", {{"area", "queues"}}}};
    struct Case {
        const char* name;
        const char* token;
        json payload;
        Texts notes;  // a note screen's one text; empty for a full screen
    } cases[] = {
        {"an administrator's contact.add gets a note", "anna-token", remember, {"03099 is Zoe from now on."}},
        {"anybody's refusal is a note with status 200", "ben-token", json{{"action", "trunk.add"}}, {"That is an administrator's to change."}},
        {"anybody's done action is a note", "ben-token", remember, {"03099 is Zoe from now on."}},
        {"an administrator's other action gets the screen", "anna-token", open_queues, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply =
            post(json{{"event", "action"}, {"payload", c.payload}}, "Bearer " + std::string(c.token));
        const auto screen = screen_of(reply);
        if (!c.notes.empty()) {
            EXPECT_EQ(screen.widgets.size(), 1u);
            EXPECT_EQ(texts_of(screen, "Note", "text"), c.notes);
        } else {
            EXPECT_EQ(texts_of(screen, "Head", "title").front(), "Queues");
        }
    }
    pqxx::connection connection(t.database.conninfo());
    pqxx::nontransaction work(connection);
    EXPECT_EQ(work.exec1("SELECT name FROM contacts WHERE number = '03099'")[0].as<std::string>(), "Zoe");
}

// The phone app's presses are read as the screens' are: an argument no action takes is refused by
// name, and nothing is stored.
TEST_F(AppEvents, AnArgumentNoActionTakesIsRefusedByName) {
    const json misspelt = {{"action", "contact.add"},
                           {"arguments", {{"name", "Zoe"}, {"number", "+49 30 99"}, {"company_name", "Zoo"}}}};
    const Reply reply = post(json{{"event", "action"}, {"payload", misspelt}}, "Bearer anna-token");
    const auto screen = screen_of(reply);
    EXPECT_EQ(texts_of(screen, "Note", "text"), Texts{"contact.add takes no company_name, so nothing was changed."});
    pqxx::connection connection(t.database.conninfo());
    pqxx::nontransaction work(connection);
    EXPECT_EQ(work.exec1("SELECT count(*) FROM contacts WHERE number = '03099'")[0].as<int>(), 0);
}

// The phone app's presses are judged as the screens' are: a member beside "action" and
// "arguments", or an area no screen has, is refused by name and nothing is pressed.
TEST_F(AppEvents, WhatTheActionDoorDoesNotKnowIsRefusedByName) {
    const json contact = {{"name", "Zoe"}, {"number", "+49 30 99"}};
    struct Case {
        const char* name;
        json payload;
        std::string answer;
    } cases[] = {
        {"a member beside the action", {{"action", "contact.add"}, {"arguments", contact}, {"bogus", 1}},
         "an action request holds action and arguments, not bogus"},
        {"arguments that are a text", {{"action", "contact.add"}, {"arguments", "Zoe"}},
         "arguments is a JSON object of texts"},
        {"an area no screen has", {{"action", "open"}, {"arguments", {{"area", "nowhere"}}}},
         "there is no area called nowhere"},
    };
    for (const char* token : {"anna-token", "ben-token"}) {
        for (const auto& c : cases) {
            const Reply reply = post(json{{"event", "action"}, {"payload", c.payload}}, "Bearer " + std::string(token));
            EXPECT_EQ(reply.status, 400u) << c.name;
            EXPECT_EQ(reply.body, c.answer) << c.name;
        }
    }
    pqxx::connection connection(t.database.conninfo());
    pqxx::nontransaction work(connection);
    EXPECT_EQ(work.exec1("SELECT count(*) FROM contacts")[0].as<int>(), 0);
}

TEST_F(AppEvents, ProvisionGivesTheLineOfTheOnlyExtension) {
    const json hello = {{"event", "provision"}};
    // Ben has two extensions, Carl none: neither has one line to give.
    EXPECT_EQ(json::parse(post(hello, "Bearer ben-token").body), json({{"line", nullptr}}));
    EXPECT_EQ(json::parse(post(hello, "Bearer carl-token").body), json({{"line", nullptr}}));
    t.database.execute("DELETE FROM endpoints WHERE extension = '21'");
    EXPECT_EQ(json::parse(post(hello, "Bearer ben-token").body)["line"]["id"], "20@pbx.example");

    // Phones register at the SIP host when one is set, and at the domain otherwise.
    t.state->sip_host = "sip.pbx.example";
    const json line = json::parse(post(hello, "Bearer ben-token").body)["line"];
    EXPECT_EQ(line, json({{"id", "20@pbx.example"}, {"label", "20"}, {"transport", "udp"},
                          {"host", "sip.pbx.example"}, {"port", "5060"}, {"domain", domain},
                          {"authUser", "20"}, {"displayName", ""}, {"password", "ben-sip"}, {"enabled", true}}));
    EXPECT_TRUE(line["port"].is_string());

    // Without a SIP domain there is nothing to register with.
    t.state->sip_domain.set("");
    EXPECT_EQ(json::parse(post(hello, "Bearer ben-token").body), json({{"line", nullptr}}));
}

TEST_F(AppEvents, SearchFindsPhoneBookEntriesThenExtensions) {
    t.database.execute(
        "INSERT INTO contacts (number, name, company) VALUES ('0301234567', 'Dora Dach', 'Acme'),"
        " ('0891234', 'Emil Eck', 'Praxis Zahn'), ('040777', 'Fritz Fuchs', '');"
        "INSERT INTO endpoints (extension, display_name, secret) VALUES ('12345', 'Empfang', 's'), ('30', 'Dachboden', 's');");
    auto contact = [](const char* name, const char* company, const char* number) {
        return json{{"name", name}, {"company", company}, {"numbers", {{{"number", number}, {"label", "work"}}}}};
    };
    auto extension = [](const char* name, const char* number) {
        return json{{"name", name},
                    {"subtitle", std::string("Extension ") + number},
                    {"numbers", {{{"number", number}, {"label", "extension"}}}}};
    };
    struct Case {
        const char* name;
        json payload;
        json results;
    } cases[] = {
        {"one letter between blanks", {{"query", " d "}}, json::array()},
        {"a query that is not a text", {{"query", 42}}, json::array()},
        {"a payload that is not an object", "da", json::array()},
        {"two letters, in capitals", {{"query", "DA"}},
         json::array({contact("Dora Dach", "Acme", "0301234567"), extension("Dachboden", "30")})},
        {"a company", {{"query", "zahn"}}, json::array({contact("Emil Eck", "Praxis Zahn", "0891234")})},
        {"four digits match numbers and extensions", {{"query", "1234"}},
         json::array({contact("Dora Dach", "Acme", "0301234567"), contact("Emil Eck", "Praxis Zahn", "0891234"),
          extension("Empfang", "12345")})},
        {"an international number in its national form", {{"query", "+49 40 777"}},
         json::array({contact("Fritz Fuchs", "", "040777")})},
        {"an extension without a name by its digits", {{"query", "21"}}, json::array({extension("21", "21")})},
    };
    for (const auto& c : cases) {
        const Reply reply = post(json{{"event", "contacts.search"}, {"payload", c.payload}}, "Bearer ben-token");
        ASSERT_EQ(reply.status, 200u) << c.name;
        EXPECT_EQ(json::parse(reply.body), json({{"results", c.results}})) << c.name;
    }
}

TEST_F(AppEvents, SearchGivesAtMostTwentyOfEach) {
    t.database.execute(
        "INSERT INTO contacts (number, name) SELECT '07' || n, 'Zeta ' || lpad(n::text, 2, '0')"
        " FROM generate_series(1, 25) AS n;"
        "INSERT INTO endpoints (extension, display_name, secret) SELECT (500 + n)::text, 'Zeta', 's'"
        " FROM generate_series(1, 25) AS n;");
    const json results =
        json::parse(post(json{{"event", "contacts.search"}, {"payload", {{"query", "zeta"}}}}, "Bearer anna-token").body)["results"];
    ASSERT_EQ(results.size(), 40u);
    EXPECT_EQ(results[0]["name"], "Zeta 01");
    EXPECT_EQ(results[19]["name"], "Zeta 20");
    EXPECT_EQ(results[20]["numbers"][0]["number"], "501");
    EXPECT_EQ(results[39]["numbers"][0]["number"], "520");
}

TEST_F(AppEvents, BodiesTheJsonReaderRefusesGetItsOwnTexts) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        std::string body;
        unsigned status;
        std::string text_start;
    } cases[] = {
        {"no JSON content type", {"content-type: text/plain"}, R"({"event":"hello"})", 415,
         "Expected request with `Content-Type: application/json`"},
        {"no content type at all", {}, R"({"event":"hello"})", 415,
         "Expected request with `Content-Type: application/json`"},
        {"three megabytes", {"content-type: application/json"}, std::string(3'000'000, ' '), 413,
         "Failed to buffer the request body"},
        {"an open brace", {"content-type: application/json"}, "{", 400, "Failed to parse the request body as JSON"},
    };
    for (const auto& c : cases) {
        Client client(served.port());
        const Reply reply = client.request("POST", "/ruvato/event", c.headers, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body.substr(0, c.text_start.size()), c.text_start) << c.name << ": " << reply.body;
    }
}

}  // namespace
}  // namespace quolix::web
