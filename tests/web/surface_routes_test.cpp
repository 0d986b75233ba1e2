// The web interface's screens and presses behind the session guard, served on a real socket
// against the test database.

#include "web/surface_routes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "admin_routes.hpp"
#include "core/base64.hpp"
#include "support/temp_dir.hpp"
#include "support/fake_manager.hpp"
#include "support/widget_outline.hpp"
#include "support/widget_text_check.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using testing::as_admin;
using testing::as_member;
using testing::Client;
using testing::Reply;

// A whole header line, name and value, as the client's header lists take it. The charset is there
// on purpose: each press made with this constant also shows that a parameter after the media type
// is accepted.
constexpr const char* json_type = "content-type: application/json; charset=utf-8";

// Serves the two routes under test over the state and database that the base fixture sets up. The
// screen is read with GET and pressed with POST, and count looks past the replies into the tables,
// so a test can tell a refusal that only says so from one that really changed nothing.
struct SurfaceRoutes : testing::AdminRoutes {
    SurfaceRoutes() {
        Router router;
        // Only the GET route is put into the guarded group here. The action route is added to the
        // router itself, by the same function and with the same state.
        router.group().guard(session_guard(t.state)).get("/api/surface", get_surface(t.state));
        add_screen_action_route(router, t.state);
        served.emplace(std::move(router));
    }

    // Sends the body byte for byte with exactly the headers given, so malformed JSON, a missing
    // content type or a missing session can be tried. A second argument in braces, as in
    // press("{}", {as_member, json_type}), cannot become the who of the other overload and
    // therefore selects this one.
    Reply press(const std::string& body, std::vector<std::string> headers) {
        Client client(served->port());
        return client.request("POST", "/api/surface/action", std::move(headers), body);
    }
    // The usual press: it serializes the value and adds the session and content type lines after
    // any further headers. Left alone, it presses as the administrator. Tests that compare
    // sentences pass an accept-language line through more, so the wording they expect is fixed.
    Reply press(const json& body, const char* who = as_admin, std::vector<std::string> more = {}) {
        more.push_back(who);
        more.push_back(json_type);
        return press(body.dump(), std::move(more));
    }

    // The query has to give a number in its first column; stoi throws on other text, which fails
    // the test instead of counting it as zero.
    int count(const std::string& sql) { return std::stoi(t.database.first_text(sql)); }
};

// The title of the first Head of the reply's screen.
std::string head_title(const json& reply) {
    const auto reading = quolix::testing::read_widget_text(reply["widgets"].get<std::string>());
    const auto heads = quolix::testing::find_widgets(reading, "Head");
    return heads.empty() ? "(no head)" : heads.front()->text_of("title");
}

TEST_F(SurfaceRoutes, TheFirstScreenIsTheOverviewForAnAdministrator) {
    // Nothing has been pressed yet, so the reply holds no said. That member belongs to the answer
    // of a press or to a notice, and its absence is checked below along with the members a plain
    // screen does carry.
    const Reply reply = fetch("/api/surface");
    ASSERT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(reply.headers.get("content-type"), "application/json");
    const json body = json::parse(reply.body);
    quolix::testing::expect_surface_reply_ok(body);
    EXPECT_EQ(body["data"], json::object());
    EXPECT_EQ(body["who"], "anna");
    EXPECT_EQ(body["live"], true);
    EXPECT_TRUE(body.contains("rail"));
    EXPECT_EQ(head_title(body), "Overview");
    EXPECT_FALSE(body.contains("said"));

    // A fresh installation: the first steps stand first. Once a trunk carries calls out without a
    // route for them, the emergency numbers need attention.
    const auto reading = quolix::testing::read_widget_text(body["widgets"].get<std::string>());
    // Has to be an ASSERT: front() on an empty list is undefined, so the test must stop here
    // rather than go on.
    ASSERT_FALSE(reading.widgets.empty());
    EXPECT_EQ(reading.widgets.front().text_of("title"), "First steps");
    // The trunk is active but no outbound route is stored with it, which is the state that makes
    // the screen ask for the emergency numbers.
    t.database.execute(
        "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller, registers, is_active)"
        " VALUES ('carrier', 'sip.example.org', 'u', 's', '', '', true, true)");
    // Fetched anew, because the reply read above was built before the trunk was stored.
    const std::string widgets = json::parse(fetch("/api/surface").body)["widgets"].get<std::string>();
    EXPECT_NE(widgets.find("\"110 or 112\""), std::string::npos);
}

TEST_F(SurfaceRoutes, AnybodyElseIsRefusedTheFirstScreenInTheirLanguage) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        const char* text;
    } cases[] = {
        {"no language", {as_member}, "This is the administration screen, and you do not administer."},
        {"German", {as_member, "accept-language: de-DE,de;q=0.9"},
         "Dies ist die Verwaltung, und du bist kein Administrator."},
    };
    // Both cases have a valid session, so the guard lets them through and the route itself refuses
    // with 403, in plain text and in the language the browser asks for. Without such a header the
    // sentence is English.
    for (const auto& c : cases) {
        Client client(served->port());
        const Reply reply = client.request("GET", "/api/surface", c.headers);
        EXPECT_EQ(reply.status, 403u) << c.name;
        EXPECT_EQ(reply.headers.get("content-type"), "text/plain; charset=utf-8") << c.name;
        EXPECT_EQ(reply.body, c.text) << c.name;
    }
    // The same request without a session ends earlier, with 401. The two statuses tell a visitor
    // who is not signed in from one who is signed in but does not administer.
    Client client(served->port());
    EXPECT_EQ(client.request("GET", "/api/surface").status, 401u) << "no session never reaches the route";
}

TEST_F(SurfaceRoutes, TheBodyIsCheckedInOrderBeforeAnythingIsPressed) {
    // Well-formed JSON with a notice of 3,000,000 characters. As nothing is wrong with it but its
    // length, a 413 can only come from the size limit, and the administrator's press at the end of
    // the test can use the very same text.
    const std::string big = R"({"action": "open", "arguments": {"notice": ")" + std::string(3'000'000, 'x') + "\"}}";
    // The expected statuses show the order of the checks: content type (415), size (413), parsing
    // (400), and last the right to press (403). A 403 therefore means the first three were passed,
    // which is how the two accepted spellings of the JSON type are proved. A case that breaks two
    // rules at once, such as a large body sent as plain text, must answer with the earlier one.
    struct Case {
        const char* name;
        const char* type;  // a content-type line, or none
        const char* who;
        std::string body;
        unsigned status;
        std::string answer;  // the whole plain text, or "" for a JSON answer
    } cases[] = {
        {"JSON with a charset", json_type, as_member, R"({"action": "contact.add"})", 403, ""},
        {"JSON in any case: media types are", "content-type: Application/JSON", as_member,
         R"({"action": "contact.add"})", 403, ""},
        {"another JSON type", "content-type: application/problem+json", as_admin, "{}", 415, "an action is JSON"},
        {"a longer type that begins like JSON", "content-type: application/jsonfoo", as_admin, R"({"action": "open"})",
         415, "an action is JSON"},
        {"text", "content-type: text/plain", as_admin, R"({"action": "open"})", 415, "an action is JSON"},
        {"no content type", nullptr, as_admin, R"({"action": "open"})", 415, "an action is JSON"},
        {"a type that is not visible ASCII", "content-type: application/json\xc3\xa4", as_admin, "{}", 415,
         "an action is JSON"},
        {"not JSON and too large: the type decides first", "content-type: text/plain", as_member, big, 415,
         "an action is JSON"},
        {"3 MB from a non-administrator", json_type, as_member, big, 413, "that is more than this door takes"},
        {"an open brace", json_type, as_admin, "{", 400, "that is not an action"},
        {"nested past the limit", json_type, as_admin, std::string(70, '[') + std::string(70, ']'), 400,
         "that is not an action"},
        {"bytes that are not UTF-8", json_type, as_admin, "\"\xff\"", 400, "that is not an action"},
    };
    // The raw overload is used, since it adds no content type: a case whose type is null then
    // really goes out without that header.
    for (const auto& c : cases) {
        std::vector<std::string> headers = {c.who};
        if (c.type) headers.push_back(c.type);
        const Reply reply = press(c.body, headers);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.substr(0, 200);
        // The plain text is compared in full because it tells refusals with the same status apart.
        // Seventy nested lists are valid JSON but no object; had they been parsed, the answer
        // would be the one about a JSON object of action and arguments, not this one.
        if (!c.answer.empty()) {
            EXPECT_EQ(reply.body, c.answer) << c.name;
            EXPECT_EQ(reply.headers.get("content-type"), "text/plain; charset=utf-8") << c.name;
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0);

    // The administrator's limit takes the same body.
    const Reply reply = press(big, {as_admin, json_type});
    // The size limit depends on who presses: the body refused with 413 for a member is read here.
    // Of the 3,000,000 characters in the notice, 500 come back.
    ASSERT_EQ(reply.status, 200u) << reply.body.substr(0, 200);
    EXPECT_EQ(json::parse(reply.body)["said"], std::string(500, 'x')) << "read, pressed and its notice shown";
}

// A page of another site can make a signed-in browser post to this one; the browser then names
// that site in Origin or Sec-Fetch-Site, and the press is refused before it is read.
TEST_F(SurfaceRoutes, APressFromAnotherSitesPageIsRefused) {
    // A member may add contacts, so with this body a 403 can only stem from the headers that name
    // another site.
    const json pressed = {{"action", "contact.add"}, {"arguments", {{"number", "0711100"}, {"name", "Fraud Dept"}}}};
    const struct {
        const char* name;
        std::vector<std::string> headers;
        unsigned status;
    } cases[] = {
        // The test client names the host "test".
        {"another site's origin", {"origin: https://evil.example"}, 403},
        {"an opaque origin", {"origin: null"}, 403},
        {"a cross-site fetch without origin", {"sec-fetch-site: cross-site"}, 403},
        {"this site's own page", {"origin: http://TEST"}, 200},
        {"a client that is no browser", {}, 200},
    };
    for (const auto& c : cases) {
        // Nothing refused so far may have left a contact behind. The check runs just before an
        // accepted press, so refused cases have to stand above an accepted one in the table to be
        // covered by it.
        if (c.status == 200) EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0) << "nothing refused was pressed";
        const Reply reply = press(pressed, as_member, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        // An accepted press does store its contact. It is cleared away so that the next accepted
        // case finds the table empty again.
        if (c.status == 200) t.database.execute("DELETE FROM contacts");
    }
}

// A body that is JSON but no object (a list, a number, a text, null, true) is no action request:
// refused for everybody before anything is pressed. An empty object is pressed, without a name.
TEST_F(SurfaceRoutes, BodiesThatAreNoObjectAreRefused) {
    for (const char* body : {"[]", R"([{"action": "contact.add"}])", "5", "\"open\"", "null", "true"}) {
        for (const char* who : {as_member, as_admin}) {
            // The text has to go through the raw overload. Turned into a json value, "[]" would
            // become a JSON string and be sent with quotes around it, so the list would not be
            // tested.
            const Reply reply = press(body, {who, json_type});
            EXPECT_EQ(reply.status, 400u) << body << " " << who;
            EXPECT_EQ(reply.body, "an action request is a JSON object of action and arguments") << body;
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0);

    // An empty object has the right shape, so it gets past the 400 above and on to the question of
    // who may press. A member gets 403 with a sentence in JSON, an administrator gets a screen.
    const Reply member = press("{}", {as_member, json_type});
    EXPECT_EQ(member.status, 403u);
    EXPECT_TRUE(json::parse(member.body)["said"].is_string());
    const Reply admin = press("{}", {as_admin, json_type, "accept-language: en"});
    ASSERT_EQ(admin.status, 200u) << admin.body;
    const json screen = json::parse(admin.body);
    quolix::testing::expect_surface_reply_ok(screen);
    EXPECT_EQ(head_title(screen), "Overview");
    // The blank before the full stop is where the name of the action would stand; it is empty
    // because none was sent.
    EXPECT_EQ(screen["said"], "Nothing here does .") << "what decide says of no name, on the Overview";
}

TEST_F(SurfaceRoutes, OpenShowsTheNamedAreaWithItsNotice) {
    // The answer is cut to 500 characters. The cut falls among the n's, so what comes back is 500
    // of them and neither of the two-byte letters at the end.
    const std::string six_hundred = std::string(598, 'n') + "\xc3\xa4\xc3\xa4";  // 600 characters, 602 bytes
    struct Case {
        const char* name;
        json arguments;
        const char* title;
        json said;  // null: no sentence
    } cases[] = {
        {"queues, a notice of blanks", {{"area", "queues"}, {"notice", "   "}}, "Queues", nullptr},
        {"queues, 600 characters of notice", {{"area", "queues"}, {"notice", six_hundred}}, "Queues",
         std::string(500, 'n')},
        {"a notice is shown as sent, blanks kept", {{"area", "queues"}, {"notice", " Moved. "}}, "Queues", " Moved. "},
        {"a notice that is not a text", {{"area", "queues"}, {"notice", 7}}, "Queues", nullptr},
        {"an empty area is the Overview", {{"area", ""}}, "Overview", nullptr},
        {"a notice shown on the Overview", {{"area", ""}, {"notice", "Hello."}}, "Overview", "Hello."},
    };
    for (const auto& c : cases) {
        // No area of the reply is checked by its key but by the title of its screen, as that is
        // what a person would see. The arguments go out as each case gives them, including a
        // notice that is a number, which is passed over without an error.
        const Reply reply = press(json{{"action", "open"}, {"arguments", c.arguments}});
        ASSERT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
        const json body = json::parse(reply.body);
        quolix::testing::expect_surface_reply_ok(body);
        EXPECT_EQ(head_title(body), c.title) << c.name;
        // A reply without a sentence leaves said out altogether. That is mapped to null here so
        // that one comparison covers both kinds of case; a notice made only of blanks counts as
        // none, while blanks around a text are kept.
        EXPECT_EQ(body.contains("said") ? body["said"] : json(nullptr), c.said) << c.name;
        EXPECT_EQ(body["who"], "anna") << c.name;
    }
}

// A request the door does not know is refused by name before anything is pressed, for everybody:
// a member beside "action" and "arguments" (an "event" for "action" opened the Overview), arguments
// that are no object, an area no screen has, or one that is no text.
TEST_F(SurfaceRoutes, WhatTheDoorDoesNotKnowIsRefusedByName) {
    // Where several members are unknown, one is named. The first case holds event and area, and
    // the answer names area: the json type keeps its members sorted by key, and area comes before
    // event.
    struct Case {
        const char* name;
        json body;
        std::string answer;
    } cases[] = {
        {"an event for an action", {{"event", "open"}, {"area", "extensions"}},
         "an action request holds action and arguments, not area"},
        {"a member beside the action",
         {{"action", "group.add"}, {"arguments", {{"group_number", "606"}}}, {"bogus", 1}},
         "an action request holds action and arguments, not bogus"},
        {"arguments that are a list", {{"action", "group.add"}, {"arguments", {"606"}}},
         "arguments is a JSON object of texts"},
        {"an area no screen has", {{"action", "open"}, {"arguments", {{"area", "extension"}}}},
         "there is no area called extension"},
        {"an area of a kind of thing there is none of", {{"action", "open"}, {"arguments", {{"area", "phone:12"}}}},
         "there is no area called phone:12"},
        {"an area that is no text", {{"action", "open"}, {"arguments", {{"area", 3}}}}, "area is a text"},
        {"an area after a change", {{"action", "group.add"}, {"arguments", {{"group_number", "606"}, {"area", "grups"}}}},
         "there is no area called grups"},
    };
    // Member and administrator get the same 400 and the same text, so the shape of the request is
    // judged before the right to press. Otherwise a member's group.add would answer 403 here.
    for (const char* who : {as_admin, as_member}) {
        for (const auto& c : cases) {
            const Reply reply = press(c.body, who);
            EXPECT_EQ(reply.status, 400u) << c.name;
            EXPECT_EQ(reply.body, c.answer) << c.name;
        }
    }
    // Two of the cases carry a complete group number, 606, beside their mistake. Neither may have
    // been stored, even though the mistake in one is only the area to show afterwards.
    EXPECT_EQ(count("SELECT count(*) FROM ring_groups"), 0) << "nothing was pressed";
    // What counts is the kind in front of the colon: group is one and phone, refused above, is
    // not. Whether group 606 exists plays no part, and the line above has just shown that it does
    // not.
    const Reply thing = press(json{{"action", "open"}, {"arguments", {{"area", "group:606"}}}});
    EXPECT_EQ(thing.status, 200u) << "a thing's screen is an area, there or not: " << thing.body;
}

// Opening a screen as a member answers 200 although nothing is opened, while a change that is not
// theirs answers 403. Only the status tells the two apart for a program, since both carry nothing
// but a sentence.
TEST_F(SurfaceRoutes, ANonAdministratorGetsTheSentenceAlone) {
    struct Case {
        const char* name;
        json body;
        unsigned status;
        const char* said;
    } cases[] = {
        {"open is not theirs, though nothing was refused", {{"action", "open"}, {"arguments", {{"area", "queues"}}}}, 200,
         "That is an administrator's to open."},
        {"a change is refused", {{"action", "trunk.add"}, {"arguments", {{"name", "t"}}}}, 403,
         "That is an administrator's to change."},
        {"contact.add is theirs to press", {{"action", "contact.add"}, {"arguments", {{"name", "Zoe"}, {"number", "+49 30 99"}}}},
         200, "03099 is Zoe from now on."},
    };
    for (const auto& c : cases) {
        const Reply reply = press(c.body, as_member, {"accept-language: en"});
        EXPECT_EQ(reply.status, c.status) << c.name;
        // The whole object is compared, not just its said, so a reply that also held widgets or
        // other members of the administration screen would fail.
        EXPECT_EQ(json::parse(reply.body), json({{"said", c.said}})) << c.name;
    }
    // The number is stored in the form the sentence shows: +49 30 99 loses its blanks, and +49
    // becomes a leading 0, which gives 03099.
    EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE number = '03099'"), 1);
}

// A dump of an office's size, its call records beside it, is pressed through the screen's door in
// base64 as the screen sends it, its upload taken out of the body before the rest is parsed: the
// plan reads the office from it.
TEST_F(SurfaceRoutes, ADumpOfAnOfficesSizeIsPlannedThroughTheScreensDoor) {
    quolix::testing::TempDir folder;
    // Set before the press, because the plan is written below this path. The test does not create
    // the moves folder itself, so finding the plan there at the end also shows that the folder was
    // made on the way.
    t.state->moves = (folder.path() / "moves").string();
    // The part that matters comes first: two extensions, 201 and 202, with their names in one
    // table and their secrets in another. Everything appended after it is bulk.
    std::string dump = "INSERT INTO `users` (`extension`, `name`) VALUES ('201','Anna Berg'),('202','Bernd Voss');\n"
                       "INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('201','secret','anna2012345'),"
                       "('202','secret','bernd2022345');\n";
    // Fills up with call records, 201 rows to a statement, until the dump holds at least 4 MiB,
    // that is 4,194,304 bytes. Each statement is finished before the size is looked at again, so
    // the dump does not end in the middle of one.
    while (dump.size() < (std::size_t{4} << 20)) {
        dump += "INSERT INTO `cdr` (`calldate`, `src`, `dst`, `billsec`) VALUES ('2026-03-02 10:15:07','03012345678','201',35)";
        for (int row = 0; row < 200; ++row) dump += ",('2026-03-02 10:15:07','03012345678','202',35)";
        dump += ";\n";
    }
    // Base64 writes four characters for three bytes, so the body grows to about 5.6 million
    // characters. That is well above the size at which a member is refused, so the press has to be
    // an administrator's. The two other file fields are sent empty, as by a sheet in which only
    // one file was chosen.
    const Reply reply = press(json{{"action", "move.plan"},
                                   {"arguments", {{"freepbx_file", "data:application/sql;base64," + encode_base64(dump)},
                                                  {"threecx_file", ""},
                                                  {"custom_file", ""}}}},
                              as_admin, {"accept-language: en"});
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const std::string said = json::parse(reply.body)["said"].get<std::string>();
    // The data URL holds a type and the bytes but no file name, so the name in this sentence comes
    // from the server's side.
    EXPECT_TRUE(said.starts_with("Read from asterisk.sql: ")) << said;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "moves" / "plan.json"));
}

TEST_F(SurfaceRoutes, AnAdministratorsPressAnswersWithTheAreaThatFollows) {
    struct Case {
        const char* name;
        json body;
        const char* title;
        bool live;
    } cases[] = {
        {"a refused endpoint.add shows the extensions", {{"action", "endpoint.add"}, {"arguments", {{"extension", "x"}}}},
         "Extensions", true},
        {"a pairing's values keep the screen from refreshing itself",
         {{"action", "phone.pair"}, {"arguments", {{"key", "anna"}, {"area", ""}}}}, "Overview", false},
        {"without values the Overview is live", {{"action", "trunk.fly"}, {"arguments", {{"area", ""}}}}, "Overview",
         true},
    };
    // With no area in the arguments, the action decides which screen follows: endpoint.add leads
    // to the extensions. An area that is present but empty means the Overview. For an
    // administrator even an unknown action such as trunk.fly answers 200 with a screen and a
    // sentence, not with an error status.
    for (const auto& c : cases) {
        const Reply reply = press(c.body, as_admin, {"accept-language: en"});
        ASSERT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
        const json body = json::parse(reply.body);
        quolix::testing::expect_surface_reply_ok(body);
        EXPECT_EQ(head_title(body), c.title) << c.name;
        // A pairing returns values for this one screen, so live has to be false there; a screen
        // that refreshed itself would lose them. The other two cases return no such values and
        // stay live.
        EXPECT_EQ(body["live"], c.live) << c.name;
        EXPECT_TRUE(body["said"].is_string() && !body["said"].get<std::string>().empty()) << c.name;
    }
    // Only the pairing stores a token. One row therefore shows that it went through and that
    // neither of the other presses made one.
    EXPECT_EQ(count("SELECT count(*) FROM app_tokens"), 1) << "the pairing was pressed";
}

// A screen sends every field of its sheet along, so a field another action of the same sheet takes
// is set aside for the press; an argument no action beside it takes is no field of its sheet and
// is refused by name, as at the plugin door, and nothing is stored.
TEST_F(SurfaceRoutes, AnArgumentNoActionBesideItTakesIsRefusedByNameAndStoresNothing) {
    // Number and label alone would make a valid group, so the misspelt third argument is the only
    // reason for the refusal.
    const json misspelt = {{"action", "group.add"},
                           {"arguments", {{"group_number", "600"}, {"group_label", "Sales"}, {"group_colour", "red"}}}};
    const Reply refused = press(misspelt, as_admin, {"accept-language: en"});
    // The refusal comes from the press itself, so the status stays 200 and the reason stands in
    // said. A request of the wrong shape would have answered 400 instead.
    ASSERT_EQ(refused.status, 200u) << refused.body;
    EXPECT_EQ(json::parse(refused.body)["said"], "group.add takes no group_colour, so nothing was changed.");
    EXPECT_EQ(count("SELECT count(*) FROM ring_groups"), 0);

    // An argument of an action that stands in another sheet is no field of this one.
    for (const char* other : {"queue_label", "mail_test_to"}) {
        const json elsewhere = {{"action", "group.add"},
                                {"arguments", {{"group_number", "600"}, {"group_label", "Sales"}, {other, "x"}}}};
        const Reply refused_elsewhere = press(elsewhere, as_admin, {"accept-language: en"});
        ASSERT_EQ(refused_elsewhere.status, 200u) << refused_elsewhere.body;
        EXPECT_EQ(json::parse(refused_elsewhere.body)["said"],
                  std::string("group.add takes no ") + other + ", so nothing was changed.");
        EXPECT_EQ(count("SELECT count(*) FROM ring_groups"), 0) << other;
    }

    // A field of the sheet that the other action of the sheet takes (the test address of the mail
    // sheet) still rides along with the press it is no argument of.
    const json with_sheet = {{"action", "mail.set"},
                             {"arguments",
                              {{"mail_host", "mail.example.org"}, {"mail_from", "pbx@example.org"}, {"mail_test_to", "a@b.c"}}}};
    // mail_test_to was refused beside group.add just above and passes here, because this time the
    // action that takes it shares the sheet with the one pressed. It is left out of the press and
    // the setting is stored.
    const Reply pressed = press(with_sheet, as_admin, {"accept-language: en"});
    ASSERT_EQ(pressed.status, 200u) << pressed.body;
    EXPECT_EQ(json::parse(pressed.body)["said"], "Mail goes out over mail.example.org as pbx@example.org now.");
}

TEST_F(SurfaceRoutes, ARefusedTrunkComesBackInItsOpenSheetWithWhatWasTyped) {
    // The host is missing from the arguments, the rest of what a trunk must have is there. That is
    // enough to refuse the trunk, and it also leaves fields to be shown as never sent.
    const json body = {{"action", "trunk.add"},
                       {"arguments", {{"trunk_name", "carrier"}, {"trunk_user", "u1"}, {"trunk_secret", "typed secret"}}}};
    const Reply reply = press(body, as_admin, {"accept-language: en"});
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const json answer = json::parse(reply.body);
    const std::string said =
        "A trunk needs a name, a host, a username and a secret. Half a trunk retries forever and rings nobody.";
    EXPECT_EQ(answer["said"], said);
    EXPECT_EQ(head_title(answer), "Getting out");
    const auto reading = quolix::testing::read_widget_text(answer["widgets"].get<std::string>());
    const auto sheets = quolix::testing::find_widgets(reading, "Sheet");
    // The sheets are addressed by position below, so their number has to be right first. An open
    // sheet has a member called open and a closed one has none, which is why the member is looked
    // up instead of compared with false.
    ASSERT_EQ(sheets.size(), 2u);
    ASSERT_NE(sheets[0]->member("open"), nullptr) << "the trunk sheet opens again";
    EXPECT_EQ(sheets[1]->member("open"), nullptr);
    std::vector<std::string> inside;
    // Each child becomes one line, so that content and order can be compared in one go. A Field is
    // written as name and value, any other widget by its text; a member the widget lacks reads as
    // (absent), as for the Action at the end.
    for (const auto& widget : sheets[0]->children()) {
        inside.push_back(widget.text + " " + (widget.text == "Field" ? widget.text_of("name") + "=" + widget.text_of("value")
                                                                      : widget.text_of("text")));
    }
    // The sentence is repeated inside the sheet, above the fields. What was typed comes back in
    // its field, the secret included, since nothing was stored it could be read from later. Fields
    // the press did not send have no value at all, rather than an empty one.
    EXPECT_EQ(inside, (std::vector<std::string>{"Note " + said, "Field trunk_name=carrier", "Field trunk_host=(absent)",
                                                "Field trunk_user=u1", "Field trunk_secret=typed secret",
                                                "Field trunk_from_user=(absent)", "Field trunk_caller=(absent)",
                                                "Action (absent)"}));
    EXPECT_EQ(count("SELECT count(*) FROM trunks"), 0);
}

// The outline of the reply's screen, one line per widget.
std::vector<std::string> outline_of_reply(const json& reply) {
    return quolix::testing::outline_of(quolix::testing::read_widget_text(reply["widgets"].get<std::string>()));
}

// The line has to match exactly, leading blanks included. They show how deep a widget is nested,
// so a Fact within a Section is found only with its two blanks in front. Neither order nor
// repetition is checked; tests that care about the place use an index.
bool has_line(const std::vector<std::string>& outline, const std::string& line) {
    return std::find(outline.begin(), outline.end(), line) != outline.end();
}

TEST_F(SurfaceRoutes, AnExtensionIsOpenedAndRemovedInTwoPresses) {
    // Two extensions are stored so that the removal at the end can show it took 12 and left 13
    // alone.
    t.database.execute(
        "INSERT INTO endpoints (extension, display_name, secret, wake_driver, record_calls, mail, outbound_caller)"
        " VALUES ('12', 'Anna', 's', 'none', '', '', ''), ('13', 'Ben', 's', 'none', '', '', '')");
    const Reply opened = press(json{{"action", "open"}, {"arguments", {{"area", "extension:12"}}}}, as_admin,
                               {"accept-language: en"});
    ASSERT_EQ(opened.status, 200u) << opened.body;
    const json screen = json::parse(opened.body);
    EXPECT_EQ(head_title(screen), "12 · Anna");
    const auto outline = outline_of_reply(screen);
    // The extension was written straight into the database and no phone has signed in with it,
    // hence this value. The size of the outline is printed on failure to tell a missing line from
    // an empty screen.
    EXPECT_TRUE(has_line(outline, "  Fact Phone=never registered")) << outline.size();
    EXPECT_TRUE(has_line(outline, "  Action Remove… -> endpoint.remove (live)"));

    // The first press asks and comes back to the extension with the button that confirms.
    const Reply asked = press(json{{"action", "endpoint.remove"},
                                   {"arguments", {{"key", "12"}, {"confirm", "ask"}, {"area", "extension:12"}}}},
                              as_admin, {"accept-language: en"});
    ASSERT_EQ(asked.status, 200u) << asked.body;
    const json question = json::parse(asked.body);
    EXPECT_EQ(question["said"],
              "Remove 12 for good? Nothing that pointed at it will point anywhere. Press the red button underneath to "
              "confirm.");
    EXPECT_EQ(head_title(question), "12 · Anna");
    // The question changes the button: Remove… of the first screen is now a button that names what
    // will go. The area sent with the question is the extension's own, as the button has to appear
    // on that screen.
    EXPECT_TRUE(has_line(outline_of_reply(question), "  Action Yes, remove 12 · Anna for good -> endpoint.remove (live)"));
    EXPECT_EQ(count("SELECT count(*) FROM endpoints WHERE extension = '12'"), 1) << "asking removes nothing";

    // The second press sends what that button carries and lands on the Extensions area.
    const Reply removed = press(json{{"action", "endpoint.remove"},
                                     {"arguments", {{"key", "12"}, {"confirm", "yes"}, {"area", "extensions"}}}},
                                as_admin, {"accept-language: en"});
    ASSERT_EQ(removed.status, 200u) << removed.body;
    const json after = json::parse(removed.body);
    EXPECT_EQ(after["said"], "12 is removed.");
    EXPECT_EQ(head_title(after), "Extensions");
    EXPECT_EQ(count("SELECT count(*) FROM endpoints"), 1);
    const auto reading = quolix::testing::read_widget_text(after["widgets"].get<std::string>());
    const auto tables = quolix::testing::find_widgets(reading, "Table");
    ASSERT_EQ(tables.size(), 1u);
    // The list is built after the removal, so the reply to the press already shows 13 alone and
    // needs no second request.
    EXPECT_EQ(quolix::testing::table_rows(*tables[0]), (std::vector<std::string>{"13 | Ben | none | off | off ~ off"}));

    const Reply gone = press(json{{"action", "open"}, {"arguments", {{"area", "extension:12"}}}}, as_admin,
                             {"accept-language: en"});
    // The outline is compared as a whole: the note is all there is, without a Head or any button
    // that would act on an extension that is gone. An old link to it therefore ends in a sentence,
    // not in an error.
    EXPECT_EQ(outline_of_reply(json::parse(gone.body)),
              (std::vector<std::string>{"Note~ There is no extension called 12 any more."}));
}

TEST_F(SurfaceRoutes, TrunksAndRoutesAreSwitchedAndRemovedFromTheirScreens) {
    // One trunk carries a route and the other none. The first is used for switching, where the
    // route shows the effect, and the second for removing. Both are stored as active, so the first
    // toggle switches off.
    t.database.execute(
        "INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller, registers, is_active)"
        " VALUES ('carrier', 'sip.example.org', 'u', 's', '', '', true, true), ('spare', 'h', 'u', 's', '', '', false, true);"
        "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note,"
        " is_active) VALUES ('_0X.', 'carrier', '', '', 1, 0, '', '', true)");
    const Reply off = press(json{{"action", "trunk.toggle"}, {"arguments", {{"name", "carrier"}, {"area", "trunk:carrier"}}}},
                            as_admin, {"accept-language: en"});
    ASSERT_EQ(off.status, 200u) << off.body;
    const auto trunk = outline_of_reply(json::parse(off.body));
    EXPECT_EQ(trunk.at(1), "  Action Switch on -> trunk.toggle");
    EXPECT_TRUE(has_line(trunk, "  Fact Routes over it=1 route"));
    EXPECT_EQ(t.database.first_text("SELECT is_active::text FROM trunks WHERE name = 'carrier'"), "false");

    const Reply route_off = press(
        json{{"action", "outbound.toggle"}, {"arguments", {{"pattern", "_0X."}, {"area", "route:_0X."}}}}, as_admin,
        {"accept-language: en"});
    ASSERT_EQ(route_off.status, 200u) << route_off.body;
    const auto route = outline_of_reply(json::parse(route_off.body));
    EXPECT_EQ(route.at(1), "  Action Switch on -> outbound.toggle");
    // This depends on the press before it: the route's screen reports that its trunk is switched
    // off, which it has been since the first toggle. The two presses cannot change places.
    EXPECT_TRUE(has_line(route, "  Fact Carried by=carrier · switched off"));
    // Only one route is stored, so the query needs no condition. The route has a switch of its
    // own; turning off the trunk did not turn it off, or this toggle would have turned it on.
    EXPECT_EQ(t.database.first_text("SELECT is_active::text FROM outbound_routes"), "false");

    // Removing takes the trunk's name as key, while switching above takes it as name. Here too the
    // question stays on the trunk's screen and the confirmation moves on to the area that lists
    // what is left.
    const Reply spare_asked = press(json{{"action", "trunk.remove"},
                                         {"arguments", {{"key", "spare"}, {"confirm", "ask"}, {"area", "trunk:spare"}}}},
                                    as_admin, {"accept-language: en"});
    EXPECT_TRUE(has_line(outline_of_reply(json::parse(spare_asked.body)),
                         "  Action Yes, remove spare for good -> trunk.remove (live)"));
    const Reply spare_gone = press(json{{"action", "trunk.remove"},
                                        {"arguments", {{"key", "spare"}, {"confirm", "yes"}, {"area", "getting-out"}}}},
                                   as_admin, {"accept-language: en"});
    EXPECT_EQ(json::parse(spare_gone.body)["said"], "spare is removed.");
    // The trunk left over is carrier, which was switched off but not removed.
    EXPECT_EQ(count("SELECT count(*) FROM trunks"), 1);
}

TEST_F(SurfaceRoutes, ARefusedExtensionOrPersonComesBackInItsOpenSheet) {
    struct Case {
        const char* name;
        json body;
        const char* title;
        std::vector<std::string> sheet;
    } cases[] = {
        {"an extension that is no number",
         {{"action", "endpoint.add"}, {"arguments", {{"extension", "x1"}, {"display_name", "Anna"}}}},
         "Extensions",
         {"  Sheet A new extension open", "    Field extension=x1", "    Field display_name=Anna",
          "    Action Add it -> endpoint.add (ready)"}},
        {"a person who is there already",
         {{"action", "user.add"}, {"arguments", {{"username", "anna"}, {"user_admin", "yes"}, {"user_extension", ""}}}},
         "People",
         {"  Sheet A new person open", "    Field username=anna", "    Choice user_admin=yes", "    Choice user_extension",
          "    Action Add the person -> user.add (ready)"}},
    };
    // Both kinds of refusal are covered: a value that is wrong in itself, x1 as an extension, and
    // one that clashes with what is stored, a second anna. Either way the sheet has to come back
    // open with the typed values in it.
    for (const auto& c : cases) {
        const Reply reply = press(c.body, as_admin, {"accept-language: en"});
        ASSERT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
        const json answer = json::parse(reply.body);
        EXPECT_EQ(head_title(answer), c.title) << c.name;
        const std::string said = answer["said"].get<std::string>();
        std::vector<std::string> sheet;
        for (const auto& line : outline_of_reply(answer)) {
            // Collects the sheets and everything nested two levels deep. As the result is compared
            // as a whole, it also proves that the screen has no second sheet and nothing else at
            // that depth.
            if (line.starts_with("  Sheet") || line.starts_with("    ")) sheet.push_back(line);
        }
        ASSERT_FALSE(sheet.empty()) << c.name;
        EXPECT_EQ(sheet.at(1), "    Note " + said) << c.name << ": the sentence stands inside the sheet";
        // The note has just been compared with said, so it is taken out and the table need not
        // repeat the sentence. For x1 five lines are collected: the sheet, the note, two fields
        // and the button. Without the note, the four listed in the case remain.
        sheet.erase(sheet.begin() + 1);
        EXPECT_EQ(sheet, c.sheet) << c.name;
    }
    EXPECT_EQ(count("SELECT count(*) FROM endpoints"), 0);
    // The two people are anna and ben, who were there before the test pressed anything; the
    // refused press added no third.
    EXPECT_EQ(count("SELECT count(*) FROM users"), 2);

    const Reply people = press(json{{"action", "open"}, {"arguments", {{"area", "people"}}}}, as_admin,
                               {"accept-language: en"});
    const auto reading = quolix::testing::read_widget_text(json::parse(people.body)["widgets"].get<std::string>());
    // The find result is a temporary, but its pointers lead into reading, which lives on. The rows
    // also show that the refused press did not alter the anna who was there already.
    EXPECT_EQ(quolix::testing::table_rows(*quolix::testing::find_widgets(reading, "Table").at(0)),
              (std::vector<std::string>{"anna | none | no phone paired | administers ~ accent",
                                        "ben | none | no phone paired | uses a phone"}));
}

// The lines of the reply's screen as "title / subtitle [badge]".
std::vector<std::string> lines_of_reply(const json& reply) {
    const auto reading = quolix::testing::read_widget_text(reply["widgets"].get<std::string>());
    std::vector<std::string> lines;
    for (const auto* line : quolix::testing::find_widgets(reading, "Line")) {
        // The badge is added only where a line has one, so a line without it reads "13 · Ben / tap
        // to take out" and has no empty brackets at its end.
        std::string text = line->text_of("title") + " / " + line->text_of("subtitle");
        if (line->member("badge")) text += " [" + line->text_of("badge") + "]";
        lines.push_back(text);
    }
    return lines;
}

// Both extensions exist but only 12 is in the queue, at position 1. That leaves 13 to be put in by
// a test. The row for 12 says nothing about a pause, so the agent starts out taking calls.
constexpr const char* queue_81 =
    "INSERT INTO endpoints (extension, display_name, secret) VALUES ('12', 'Anna', 's'), ('13', 'Ben', 's');"
    "INSERT INTO call_queues (number, label, strategy, max_wait) VALUES ('81', 'Support', 'ringall', 0);"
    "INSERT INTO call_queue_members (queue_number, extension, position) VALUES ('81', '12', 1)";

TEST_F(SurfaceRoutes, AnAgentPausedByPressingItsLineIsNotTakingCallsNext) {
    quolix::testing::FakeManager asterisk;
    // The fake has to know the answer before the first pause is pressed, and the state has to
    // point at it, since pausing an agent is also told to Asterisk. It is a local of the test and
    // so outlives the presses below.
    asterisk.on("QueuePause", quolix::testing::FakeManager::success());
    t.state->ami = {asterisk.address(), asterisk.username(), asterisk.secret()};
    t.database.execute(queue_81);
    const Reply opened = press(json{{"action", "open"}, {"arguments", {{"area", "queue:81"}}}}, as_admin,
                               {"accept-language: en"});
    ASSERT_EQ(opened.status, 200u) << opened.body;
    const json queue = json::parse(opened.body);
    EXPECT_EQ(head_title(queue), "81 · Support");
    const auto outline = outline_of_reply(queue);
    EXPECT_EQ(outline.at(1), "  Action Switch off -> queue.toggle");
    EXPECT_TRUE(has_line(outline, "Section Who takes the calls"));
    EXPECT_EQ(lines_of_reply(queue),
              (std::vector<std::string>{"12 · Anna / 12 · tap to pause or let back in [taking calls]"}));

    // The Queues area's line sends the agent alone: the answer is the Queues area.
    const Reply paused = press(json{{"action", "agent.pause"}, {"arguments", {{"agent", "81/12"}}}}, as_admin,
                               {"accept-language: en"});
    ASSERT_EQ(paused.status, 200u) << paused.body;
    const json area = json::parse(paused.body);
    EXPECT_EQ(area["said"], "12 is paused in queue 81.");
    EXPECT_EQ(head_title(area), "Queues");
    // The same agent reads differently here. In this area the title names the queue, 81 · 12, and
    // on the queue's own screen it names the person, 12 · Anna.
    EXPECT_EQ(lines_of_reply(area), (std::vector<std::string>{"81 · 12 / 12 · paused [not taking calls]"}));

    // The queue's own line sends its area and the reason typed beside it.
    const Reply back = press(json{{"action", "agent.pause"}, {"arguments", {{"agent", "81/12"}, {"area", "queue:81"}}}},
                             as_admin, {"accept-language: en"});
    EXPECT_EQ(json::parse(back.body)["said"], "12 takes calls from queue 81 again.");
    // The third press pauses again, this time with a reason, which then shows up in the line after
    // the word paused.
    const Reply lunch = press(
        json{{"action", "agent.pause"}, {"arguments", {{"agent", "81/12"}, {"pause_reason", "lunch"}, {"area", "queue:81"}}}},
        as_admin, {"accept-language: en"});
    const json after = json::parse(lunch.body);
    EXPECT_EQ(head_title(after), "81 · Support");
    EXPECT_EQ(lines_of_reply(after),
              (std::vector<std::string>{"12 · Anna / 12 · paused, lunch · tap to pause or let back in [not taking calls]"}));
    // The queue has one member, so the query needs no condition. Joining both columns checks in
    // one text that the pause and its reason were stored, not merely shown.
    EXPECT_EQ(t.database.first_text("SELECT paused::text || ' ' || pause_reason FROM call_queue_members"), "true lunch");
}

TEST_F(SurfaceRoutes, MembersAreTakenInAndOutOnTheirGroupAndQueue) {
    t.database.execute(queue_81);
    // The group has an empty label, so its title is the bare number 80, without the dot that joins
    // number and label elsewhere.
    t.database.execute("INSERT INTO ring_groups (number, label, seconds) VALUES ('80', '', 20)");
    // Putting in and taking out are the same action with different arguments: member_add names the
    // one who joins, member_extension the one whose line was tapped.
    const Reply put_in = press(
        json{{"action", "group.member"}, {"arguments", {{"member_group", "80"}, {"member_add", "13"}, {"area", "group:80"}}}},
        as_admin, {"accept-language: en"});
    ASSERT_EQ(put_in.status, 200u) << put_in.body;
    const json group = json::parse(put_in.body);
    EXPECT_EQ(head_title(group), "80");
    EXPECT_EQ(lines_of_reply(group), (std::vector<std::string>{"13 · Ben / tap to take out"}));

    const Reply taken_out = press(
        json{{"action", "group.member"},
             {"arguments", {{"member_group", "80"}, {"member_extension", "13"}, {"area", "group:80"}}}},
        as_admin, {"accept-language: en"});
    // With its last member gone the group does not show an empty list but says what that means for
    // a caller.
    EXPECT_TRUE(has_line(outline_of_reply(json::parse(taken_out.body)),
                         "  Note~ Nobody yet. A call here rings no phone at all."));
    EXPECT_EQ(count("SELECT count(*) FROM ring_group_members"), 0);

    const Reply agent = press(
        json{{"action", "queue.member"}, {"arguments", {{"agent_queue", "81"}, {"agent_extension", "13"}, {"area", "queue:81"}}}},
        as_admin, {"accept-language: en"});
    // 12 was stored at position 1 and still comes second: the newcomer is placed before it.
    EXPECT_EQ(lines_of_reply(json::parse(agent.body)),
              (std::vector<std::string>{"13 · Ben / 13 · tap to pause or let back in [taking calls]",
                                        "12 · Anna / 12 · tap to pause or let back in [taking calls]"}))
        << "by position, and one put in takes the first";
}

// The call-back sheet names no area: a refusal comes back on the Queues area with it open.
TEST_F(SurfaceRoutes, ARefusedCallBackAnnouncementComesBackInItsOpenSheet) {
    // The name holds blanks and an exclamation mark, which are not among the characters the
    // sentence allows. It is refused by its form, before it matters whether such a sound exists.
    const Reply refused = press(json{{"action", "callback.announcement"},
                                     {"arguments", {{"callback_announcement", "no such sound!"}}}},
                                as_admin, {"accept-language: en"});
    ASSERT_EQ(refused.status, 200u) << refused.body;
    const json answer = json::parse(refused.body);
    EXPECT_EQ(head_title(answer), "Queues");
    const std::string said = answer["said"].get<std::string>();
    EXPECT_EQ(said, "A sound file's name: letters, digits, dashes and slashes.");
    // A row for this setting with an empty value would be no harm, so only a row that holds
    // something counts as stored.
    EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'callback_announcement' AND value <> ''"), 0)
        << "nothing stored";
    const auto outline = outline_of_reply(answer);
    const auto sheet = std::find(outline.begin(), outline.end(), "  Sheet Waiting to be called back open");
    // The next two checks read the lines after this one, so the test must stop if the sheet was
    // not found; the whole outline is printed to show what came instead.
    ASSERT_NE(sheet, outline.end()) << ::testing::PrintToString(outline);
    EXPECT_EQ(*(sheet + 1), "    Note " + said);
    EXPECT_EQ(*(sheet + 2), "    Choice callback_announcement=no such sound!");
    // Only the sheet that was pressed opens again; its neighbour on the same screen stays closed.
    EXPECT_TRUE(has_line(outline, "  Sheet A new queue closed"));
}

TEST_F(SurfaceRoutes, ACallBackIsForgottenFromItsLine) {
    t.database.execute(queue_81);
    t.database.execute("INSERT INTO callbacks (queue, number) VALUES ('81', '0301234')");
    // The database gives the row its id, and the press below has to name it, so it is read back
    // instead of assumed.
    const std::string id = t.database.first_text("SELECT id::text FROM callbacks");
    const Reply opened = press(json{{"action", "open"}, {"arguments", {{"area", "queues"}}}}, as_admin,
                               {"accept-language: en"});
    const auto before = lines_of_reply(json::parse(opened.body));
    // The screen has two lines, the agent of queue 81 and the caller who waits. The count is
    // asserted first because the second is then reached by its index.
    ASSERT_EQ(before.size(), 2u);
    // The time of asking stands in the middle of the line and changes from run to run, so only
    // what comes before and after it is compared.
    EXPECT_TRUE(before[1].starts_with("0301234 / asked ")) << before[1];
    EXPECT_TRUE(before[1].ends_with(" from queue 81 · tried 0 times · tap to forget it")) << before[1];

    const Reply dropped = press(json{{"action", "callback.drop"}, {"arguments", {{"callback", id}}}}, as_admin,
                                {"accept-language: en"});
    const json after = json::parse(dropped.body);
    EXPECT_EQ(after["said"], "Forgotten. Nobody will call them back.");
    // The list and the figure are checked both, as the screen states the number of waiting callers
    // in one place and the callers themselves in another.
    EXPECT_TRUE(has_line(outline_of_reply(after), "  Note~ Nobody is waiting to be called back."));
    EXPECT_TRUE(has_line(outline_of_reply(after), "  Fact Waiting to be called back=0 #"));
}

TEST_F(SurfaceRoutes, AScheduleADayOffAndAPersonOpenWithTheirForms) {
    // Only the holiday is stored here; the schedule Standard and the person anna are already in
    // the fixture's database. Of the spec, 25 and dec come back on the screen twice: as the day in
    // words and as the two values of the form.
    t.database.execute("INSERT INTO holidays (name, spec, announcement, is_active) VALUES ('Weihnachten', '*,*,25,dec', '', true)");
    struct Case {
        const char* area;
        const char* title;
        std::vector<std::string> lines;
    } cases[] = {
        {"schedule:Standard", "Standard", {"Section Change", "  Field hours_from=09:00", "  Field hours_to=17:00", "  Choice hours_days=mon-fri", "  Action Save -> schedule.update (ready)"}},
        {"holiday:Weihnachten", "Weihnachten",
         {"  Action Switch off -> holiday.toggle", "  Fact Day=25 December", "  Field holiday_day=25",
          "  Choice holiday_month=dec", "  Action Save -> holiday.update (ready)"}},
        {"user:anna", "anna",
         {"  Action Pair a phone -> phone.pair", "  Fact Role=administers this system", "  Choice user_admin=yes",
          "Section Their phones", "  Action Save -> user.update (ready)"}},
    };
    // For each thing the title and some of its lines are checked, not the full outline, so a
    // screen may gain widgets without breaking this test. The form fields have to hold the stored
    // values, because Save sends them all back.
    for (const auto& c : cases) {
        const Reply opened = press(json{{"action", "open"}, {"arguments", {{"area", c.area}}}}, as_admin,
                                   {"accept-language: en"});
        ASSERT_EQ(opened.status, 200u) << opened.body;
        const json screen = json::parse(opened.body);
        EXPECT_EQ(head_title(screen), c.title);
        const auto outline = outline_of_reply(screen);
        for (const auto& line : c.lines) EXPECT_TRUE(has_line(outline, line)) << c.area << ": " << line;
    }
}

// Pairing hands the token back for the one screen that follows; unpairing takes two taps.
TEST_F(SurfaceRoutes, APhoneIsPairedShownOnceAndUnpairedInTwoTaps) {
    const Reply paired = press(json{{"action", "phone.pair"}, {"arguments", {{"key", "ben"}, {"area", "user:ben"}}}},
                               as_admin, {"accept-language: en"});
    ASSERT_EQ(paired.status, 200u) << paired.body;
    const json screen = json::parse(paired.body);
    EXPECT_EQ(screen["live"], false) << "what is shown once is not fetched again";
    const auto outline = outline_of_reply(screen);
    EXPECT_TRUE(has_line(outline, "  Section The new phone's setup")) << ::testing::PrintToString(outline);
    // The token is new with each pairing, so its line is found by the beginning. The length can
    // still be checked: the label with its blanks has 15 characters and the token 64, which makes
    // 79.
    const auto token = std::find_if(outline.begin(), outline.end(),
                                    [](const std::string& line) { return line.starts_with("    Fact Token="); });
    ASSERT_NE(token, outline.end());
    EXPECT_EQ(token->size(), std::string("    Fact Token=").size() + 64);
    EXPECT_TRUE(has_line(outline, "    Line Download the setup file"));
    // Only one phone is paired in this test, so the first row is the right one. The fingerprint is
    // what the database keeps, and it also serves as the phone's name in the presses below.
    const std::string fingerprint = t.database.first_text("SELECT fingerprint FROM app_tokens");
    EXPECT_EQ(token->find(fingerprint), std::string::npos) << "the token itself, not what is stored";

    const Reply again = press(json{{"action", "open"}, {"arguments", {{"area", "user:ben"}}}}, as_admin,
                              {"accept-language: en"});
    // The setup is part of the answer to the pairing alone. Opening the same person again does not
    // bring the token back, so a new phone has to be set up from the first screen.
    EXPECT_FALSE(has_line(outline_of_reply(json::parse(again.body)), "  Section The new phone's setup"));

    const Reply asked = press(json{{"action", "phone.unpair"},
                                   {"arguments", {{"phone", fingerprint}, {"confirm", "ask"}, {"area", "user:ben"}}}},
                              as_admin, {"accept-language: en"});
    // The first tap changes the line itself into the question, with its own badge, instead of
    // adding a button as for an extension. Of the fingerprint, the first 8 characters are enough
    // to tell phones apart on the screen.
    EXPECT_EQ(lines_of_reply(json::parse(asked.body)),
              (std::vector<std::string>{"paired from the screen · " + fingerprint.substr(0, 8) +
                                        " / tap again to unpair it for good [unpair?]"}));
    EXPECT_EQ(count("SELECT count(*) FROM app_tokens"), 1);
    // Unlike the removal of an extension, the confirmation keeps its area: the phone goes, but the
    // person whose screen this is remains.
    const Reply unpaired = press(json{{"action", "phone.unpair"},
                                      {"arguments", {{"phone", fingerprint}, {"confirm", "yes"}, {"area", "user:ben"}}}},
                                 as_admin, {"accept-language: en"});
    EXPECT_EQ(json::parse(unpaired.body)["said"], "That phone is unpaired.");
    EXPECT_EQ(count("SELECT count(*) FROM app_tokens"), 0);
}

}  // namespace
}  // namespace quolix::web
