#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/menu_keys.hpp"
#include "api/served_api.hpp"
#include "support/run_task.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using MenuKeys = std::map<std::string, std::string>;
using web::testing::Reply;

// Extensions 21 to 23, so that a key has somewhere to send callers, and menu 40.
constexpr const char* installation_sql = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('21', 's'), ('22', 's'), ('23', 's');
INSERT INTO menus (number, label, announcement) VALUES ('40', 'Main', 'hello-world');
)sql";

const web::Plugin menu_plugin{.name = "crm", .scopes = {"act"}};

std::string goes(const std::string& key, const std::string& target, const std::string& menu = "40") {
    return key + " goes to " + target + " in menu " + menu + " now.";
}
std::string cleared(const std::string& key, const std::string& menu = "40") {
    return key + " does nothing in menu " + menu + " now.";
}
std::string not_set(const std::string& key, const std::string& menu = "40") {
    return key + " did nothing in menu " + menu + " already.";
}
std::string menu_not_a_key(const std::string& key) {
    return key + " is not a key: a menu key is one of 0 to 9, * or #.";
}

struct MenuWrites : testing::ServedApi {
    MenuWrites() { t.database.execute(installation_sql); }

    // The menu's keys as "digit>target", in key order.
    std::string stored_keys(const std::string& number = "40") {
        return t.database.first_text(
            "SELECT coalesce(string_agg(digit || '>' || target, ' ' ORDER BY digit COLLATE \"C\"), '') "
            "FROM menu_choices WHERE menu_number = '" + number + "'");
    }
    void set_keys(const MenuKeys& keys, const std::string& number = "40") {
        for (const auto& [key, target] : keys) {
            t.database.execute("INSERT INTO menu_choices (menu_number, digit, target) VALUES ('" + number + "', '" +
                               key + "', '" + target + "')");
        }
    }
    std::string menu_count() { return t.database.first_text("SELECT count(*) FROM menus"); }
};

// A change's keys replace the menu's: every key is checked first, then all are set together in
// menu.update's transaction (changed and new keys in byte order, then the cleared ones), or none.
TEST_F(MenuWrites, MenuKeysAreCheckedFirstThenSetWholeOrNotAtAll) {
    const std::string unchanged = "Nothing changed: it already is as asked.";
    struct Case {
        const char* name;
        MenuKeys current;
        std::string choices;   // the body's choices as JSON
        std::string menu = "40";
        unsigned status = 200;
        std::string said;      // the answer's sentence
        int applies = 0;
        std::string keys_after;
    } cases[] = {
        {.name = "an empty object clears every key in byte order",
         .current = {{"1", "21"}, {"0", "22"}, {"*", "23"}, {"#", "21"}},
         .choices = "{}",
         .said = cleared("#") + " " + cleared("*") + " " + cleared("0") + " " + cleared("1"),
         .applies = 1},
        {.name = "two characters", .current = {{"1", "21"}}, .choices = R"({"2":"22","10":"21"})", .status = 422,
         .said = menu_not_a_key("10"), .keys_after = "1>21"},
        {.name = "a letter", .choices = R"({"2":"22","a":"21"})", .status = 422, .said = menu_not_a_key("a")},
        {.name = "the empty key", .choices = R"({"2":"22","":"21"})", .status = 422, .said = menu_not_a_key("")},
        {.name = "a character of two bytes", .choices = R"({"2":"22","é":"21"})", .status = 422,
         .said = menu_not_a_key("é")},
        {.name = "of several bad keys the first in byte order", .choices = R"({"a":"21","10":"21"})", .status = 422,
         .said = menu_not_a_key("10")},
        {.name = "unchanged targets change nothing", .current = {{"1", "21"}, {"#", "22"}},
         .choices = R"({"1":"21","#":"22"})", .said = unchanged, .keys_after = "#>22 1>21"},
        {.name = "the empty target for a key that is not set changes nothing", .choices = R"({"5":""})",
         .said = unchanged},
        {.name = "changed and new keys in byte order, then the cleared",
         .current = {{"1", "21"}, {"2", "22"}, {"9", "22"}},
         .choices = R"({"2":"23","1":"21","#":"","*":"21"})",
         .said = goes("*", "21") + " " + goes("2", "23") + " " + not_set("#") + " " + cleared("9"),
         .applies = 1,
         .keys_after = "*>21 1>21 2>23"},
        {.name = "the third of four refused sets none of them",
         .current = {{"9", "22"}},
         .choices = R"({"1":"21","2":"22","3":"999","4":"23"})",
         .status = 422,
         .said = "Nothing answers 999, so a caller sent there reaches nobody.",
         .keys_after = "9>22"},
        {.name = "a menu nobody has", .choices = "{}", .menu = "99", .status = 404, .said = "There is no menu called 99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.database.execute("DELETE FROM menu_choices");
        set_keys(c.current);
        const int applies_before = t.applier->applies;
        const Reply reply =
            send_json("PUT", "/api/v1/menus/" + c.menu, "act", std::string(R"({"choices":)") + c.choices + "}");
        EXPECT_EQ(reply.status, c.status) << reply.body;
        const Json body = Json::parse(reply.body);
        EXPECT_EQ(c.status == 200 ? body.at("said") : body.at("error"), c.said);
        EXPECT_EQ(t.applier->applies - applies_before, c.applies);
        EXPECT_EQ(stored_keys(), c.keys_after);
    }
}

const std::string menu_added =
    "Menu 41 exists and offers no keys yet, so a caller dialling it hears what the schedule plays outside its hours "
    "and reaches nobody: a menu that asks for a key nothing matches is a dead end.";

TEST_F(MenuWrites, ACreateMakesTheMenuSwitchesItAndSetsItsKeys) {
    const Reply created = send_json("POST", "/api/v1/menus", "act",
                                    R"({"number":"41","label":"Night","announcement":"hello-world",)"
                                    R"("timeout_target":"21","choices":{"2":"22","#":"23"},"active":false})");
    EXPECT_EQ(created.status, 201u);
    // The keys are set by the time it answers: it never says the menu offers none.
    EXPECT_EQ(created.body, Json({{"said", "Menu 41 exists. " + goes("#", "23", "41") + " " + goes("2", "22", "41") +
                                               " Menu 41 is switched off."},
                                  {"result",
                                   {{"number", "41"},
                                    {"label", "Night"},
                                    {"announcement", "hello-world"},
                                    {"timeout_target", "21"},
                                    {"invalid_target", ""},
                                    {"choices", {{"#", "23"}, {"2", "22"}}},
                                    {"active", false}}}})
                                .dump());
    EXPECT_EQ(stored_keys("41"), "#>23 2>22");

    // Without choices or a change of state only menu.add runs.
    const int applies = t.applier->applies;
    const Reply plain = send_json("POST", "/api/v1/menus", "act",
                                  R"({"number":"42","announcement":"hello-world","active":true})");
    EXPECT_EQ(plain.status, 201u);
    EXPECT_EQ(Json::parse(plain.body).at("result").at("choices"), Json::object());
    EXPECT_EQ(t.applier->applies - applies, 1);
}

// The keys go in with the menu: a key refused by the API or by menu.add leaves no menu behind.
TEST_F(MenuWrites, ACreateWithARefusedKeyMakesNoMenu) {
    struct Case {
        const char* name;
        const char* choices;
        std::string error;
        int actions;
    } cases[] = {
        {"a key no phone has", R"({"1":"21","10":"22"})", menu_not_a_key("10"), 0},
        {"a target that could not be written as one", R"({"1":"2,1"})",
         "Nothing answers 2,1, so a caller sent there reaches nobody.", 0},
        {"a target nothing answers", R"({"1":"21","2":"29"})", "Nothing answers 29, so a caller sent there reaches nobody.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int applies = t.applier->applies;
        const Reply refused = send_json("POST", "/api/v1/menus", "act",
                                        std::string(R"({"number":"41","announcement":"hello-world","choices":)") +
                                            c.choices + "}");
        EXPECT_EQ(refused.status, 422u);
        EXPECT_EQ(refused.body, Json({{"error", c.error}, {"refused", true}}).dump());
        EXPECT_EQ(menu_count(), "1");
        EXPECT_EQ(stored_keys("41"), "");
        EXPECT_EQ(t.applier->applies - applies, c.actions);
    }
    // An empty target sets no key, and is said rather than dropped; the menu says it offers none.
    const Reply made = send_json("POST", "/api/v1/menus", "act",
                                 R"({"number":"41","announcement":"hello-world","choices":{"1":""}})");
    EXPECT_EQ(made.status, 201u);
    EXPECT_EQ(Json::parse(made.body).at("said"), menu_added + " " + cleared("1", "41"));
    EXPECT_EQ(stored_keys("41"), "");
}

TEST_F(MenuWrites, ARefusedAddOrAnUnreadableBodyRunsNothingFurther) {
    const Reply silent = send_json("POST", "/api/v1/menus", "act", R"({"number":"41","choices":{"1":"21"}})");
    EXPECT_EQ(silent.status, 422u);
    EXPECT_EQ(silent.body, R"({"error":"A menu without an announcement asks the caller to press a key and never says )"
                           R"(which.","refused":true})");
    const Reply taken = send_json("POST", "/api/v1/menus", "act", R"({"number":"40","announcement":"hello-world"})");
    EXPECT_EQ(taken.status, 422u);
    EXPECT_EQ(Json::parse(taken.body).at("error"),
              std::string("40 is already a menu. Two things on one number is a phone system where one of them silently "
                          "never rings."));

    const Reply unreadable = send_json("POST", "/api/v1/menus", "act", R"({"number":"41","choices":["1"]})");
    EXPECT_EQ(unreadable.status, 400u);
    EXPECT_EQ(menu_count(), "1");
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(MenuWrites, AChangeNotLiveAnswers202WithEverySentence) {
    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored = send_json("POST", "/api/v1/menus", "act",
                                   R"({"number":"41","announcement":"hello-world","choices":{"1":"21"}})");
    EXPECT_EQ(stored.status, 202u);
    const Json body = Json::parse(stored.body);
    EXPECT_EQ(body.at("refused"), false);
    EXPECT_FALSE(body.contains("result"));
    const std::string error = body.at("error");
    EXPECT_EQ(error.rfind("Menu 41 exists. ", 0), 0u) << error;
    EXPECT_EQ(error.find("offers no keys yet"), std::string::npos) << "the menu was made with a key: " << error;
    EXPECT_NE(error.find(goes("1", "21", "41")), std::string::npos) << error;
    EXPECT_NE(error.find("Asterisk did not answer."), std::string::npos) << error;
    EXPECT_EQ(stored_keys("41"), "1>21");
}

TEST_F(MenuWrites, ASchedulesHoursAreStoredAsOneTextAndAnsweredSplit) {
    const Reply created = send_json("POST", "/api/v1/schedules", "act",
                                    R"({"name":"Night","from":"18:00","to":"22:00","days":"mon-fri",)"
                                    R"("closed_announcement":"tt-monkeys"})");
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.body, Json({{"said", "Night keeps 18:00-22:00,mon-fri,*,*. A number picks it under Coming in."},
                                  {"result",
                                   {{"name", "Night"},
                                    {"hours", "18:00-22:00,mon-fri,*,*"},
                                    {"from", "18:00"},
                                    {"to", "22:00"},
                                    {"days", "mon-fri"},
                                    {"closed_announcement", "tt-monkeys"},
                                    {"closed_target", ""}}}})
                                .dump());

    const Reply nameless = send_json("POST", "/api/v1/schedules", "act", R"({"from":"18:00"})");
    EXPECT_EQ(nameless.status, 422u);
    EXPECT_EQ(nameless.body,
              R"({"error":"Give the schedule a name, so a number can say which one it keeps.","refused":true})");

    t.applier->apply_fails_with = "Asterisk did not answer.";
    const Reply stored = send_json("POST", "/api/v1/schedules", "act",
                                   R"({"name":"Late","from":"22:00","to":"23:00","days":"mon-sun",)"
                                   R"("closed_announcement":"tt-monkeys"})");
    EXPECT_EQ(stored.status, 202u);
    const Json body = Json::parse(stored.body);
    EXPECT_EQ(body.at("refused"), false);
    EXPECT_EQ(std::string(body.at("error")).rfind("Late keeps 22:00-23:00,mon-sun,*,*.", 0), 0u);
    EXPECT_EQ(t.database.first_text("SELECT count(*) FROM schedules WHERE name = 'Late'"), "1");
}

TEST_F(MenuWrites, APutChangesTheMenuAndMakesItsKeysTheGivenOnes) {
    set_keys({{"1", "21"}, {"2", "22"}});
    const Reply bad = send_json("PUT", "/api/v1/menus/40", "act", R"({"choices":{"10":"22"}})");
    EXPECT_EQ(bad.status, 422u);
    EXPECT_EQ(bad.body, Json({{"error", menu_not_a_key("10")}, {"refused", true}}).dump());
    EXPECT_EQ(stored_keys(), "1>21 2>22") << "the keys stay";

    const Reply changed = send_json("PUT", "/api/v1/menus/40", "act", R"({"label":"Front","choices":{"2":"23"}})");
    ASSERT_EQ(changed.status, 200u) << changed.body;
    const Json body = Json::parse(changed.body);
    EXPECT_EQ(body.at("result").at("label"), "Front");
    EXPECT_EQ(body.at("result").at("announcement"), "hello-world") << "left out, kept";
    EXPECT_EQ(body.at("result").at("choices"), Json({{"2", "23"}}));
    const std::string said = body.at("said");
    EXPECT_NE(said.find(goes("2", "23") + " " + cleared("1")), std::string::npos) << said;
    EXPECT_EQ(stored_keys(), "2>23");

    const int applies = t.applier->applies;
    const Reply nothing = send_json("PUT", "/api/v1/menus/40", "act", "{}");
    EXPECT_EQ(nothing.status, 200u);
    EXPECT_EQ(Json::parse(nothing.body).at("said"), "Nothing changed: it already is as asked.");
    EXPECT_EQ(send_json("PUT", "/api/v1/menus/41", "act", "{}").body,
              R"({"error":"There is no menu called 41.","refused":true})");
    EXPECT_EQ(t.applier->applies, applies);
}

}  // namespace
}  // namespace quolix::api
