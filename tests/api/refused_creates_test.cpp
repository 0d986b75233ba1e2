// A create that is refused stores nothing, whichever of its fields is refused: the same body
// corrected then goes through, and the refusal speaks of nothing as made.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

// Extension 205 is the one phone the bodies can point at: the corrected ones use it as member, as
// unanswered way or as menu target. 299 and 608 are never created, so they serve as targets that
// nothing answers. The cleanup after each case must therefore leave 205 in place.
struct RefusedCreates : testing::ServedApi {
    RefusedCreates() {
        t.database.execute("INSERT INTO endpoints (extension, display_name, secret) VALUES ('205', 'A', 's')");
    }
};

TEST_F(RefusedCreates, StoreNothingAndTheCorrectedBodyGoesThrough) {
    // Each case pairs a refused body with a corrected one for the same number, changing the field
    // that was refused. For example, announce_every 5 lies below the allowed 10 to 3600 and is
    // corrected to 15. One corrected menu sends key 2 to 907, the menu being created, so a menu
    // may lead to itself. Another is switched off and its key is still checked.
    struct Case {
        const char* name;
        const char* target;
        std::string refused_body;
        // Compared as a prefix, so a refusal may go on after these words; "Nothing answers 608"
        // leaves the rest of the sentence open.
        std::string error;  // how the refusal begins
        std::string corrected_body;
        // Filtered by the number in the bodies, so rows such as extension 205 do not disturb the
        // expected 0 and 1.
        const char* count_sql;  // rows of the thing the bodies name
    } cases[] = {
        {"a group whose unanswered way is nothing", "/api/v1/groups",
         R"({"number":"607","members":["205"],"unanswered":"608"})", "Nothing answers 608",
         R"({"number":"607","members":["205"],"unanswered":"205"})",
         "SELECT count(*) FROM ring_groups WHERE number = '607'"},
        {"a group recorded in no known way", "/api/v1/groups", R"({"number":"607","recording":"sometimes"})",
         "Pick whether calls through this group are recorded: all, none or empty.", R"({"number":"607","recording":"all"})",
         "SELECT count(*) FROM ring_groups WHERE number = '607'"},
        {"a group ringing nobody there is", "/api/v1/groups", R"({"number":"607","members":["299"]})", "",
         R"({"number":"607","members":["205"]})", "SELECT count(*) FROM ring_groups WHERE number = '607'"},
        {"a queue whose unanswered way is nothing", "/api/v1/queues", R"({"number":"707","unanswered":"608"})",
         "Nothing answers 608", R"({"number":"707","unanswered":"hangup"})",
         "SELECT count(*) FROM call_queues WHERE number = '707'"},
        {"a queue recorded in no known way", "/api/v1/queues", R"({"number":"707","recording":"sometimes"})",
         "Pick whether calls through this queue are recorded: all, none or empty.", R"({"number":"707","recording":"none"})",
         "SELECT count(*) FROM call_queues WHERE number = '707'"},
        {"a queue telling the caller something unknown", "/api/v1/queues", R"({"number":"707","announce":"loud"})",
         "Pick what a waiting caller is told: no, position, holdtime or both.", R"({"number":"707","announce":"position"})",
         "SELECT count(*) FROM call_queues WHERE number = '707'"},
        {"an extension with a mail address that is none", "/api/v1/extensions",
         R"({"extension":"207","mail":"not-an-address"})", "not-an-address is not a mail address.",
         R"({"extension":"207","mail":"desk@example.org"})", "SELECT count(*) FROM endpoints WHERE extension = '207'"},
        {"an extension recorded in no known way", "/api/v1/extensions", R"({"extension":"207","recording":"maybe"})",
         "Pick whether this extension's calls are recorded: all, none or empty.", R"({"extension":"207","recording":"all"})",
         "SELECT count(*) FROM endpoints WHERE extension = '207'"},
        {"an extension showing letters outside", "/api/v1/extensions", R"({"extension":"207","caller":"abc"})", "",
         R"({"extension":"207","caller":"0711123456"})", "SELECT count(*) FROM endpoints WHERE extension = '207'"},
        {"a queue announcing too often", "/api/v1/queues", R"({"number":"707","announce":"both","announce_every":5})",
         "Every is a number of seconds from 10 to 3600.", R"({"number":"707","announce":"both","announce_every":15})",
         "SELECT count(*) FROM call_queues WHERE number = '707'"},
        {"a menu whose key leads nowhere", "/api/v1/menus",
         R"({"number":"907","announcement":"hello-world","choices":{"1":"205","2":"299"}})", "Nothing answers 299",
         R"({"number":"907","announcement":"hello-world","choices":{"1":"205","2":"907"}})",
         "SELECT count(*) FROM menus WHERE number = '907'"},
        {"a menu with a key no phone has", "/api/v1/menus",
         R"({"number":"907","announcement":"hello-world","choices":{"10":"205"}})",
         "10 is not a key: a menu key is one of 0 to 9, * or #.",
         R"({"number":"907","announcement":"hello-world","choices":{"0":"205"}})",
         "SELECT count(*) FROM menus WHERE number = '907'"},
        {"a menu whose key leads nowhere and is switched off", "/api/v1/menus",
         R"({"number":"907","announcement":"hello-world","active":false,"choices":{"#":"299"}})",
         "Nothing answers 299", R"({"number":"907","announcement":"hello-world","active":false,"choices":{"#":"205"}})",
         "SELECT count(*) FROM menus WHERE number = '907'"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure inside the loop; the row counts alone would not
        // tell which case failed.
        SCOPED_TRACE(c.name);
        const Reply refused = send_json("POST", c.target, "act", c.refused_body);
        EXPECT_EQ(refused.status, 422u) << refused.body;
        // value() falls back to an empty string when the answer has no error member, so that shows
        // up as a failed comparison and not as an exception.
        const std::string error = Json::parse(refused.body).value("error", "");
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // A successful add says that the thing exists, as in "Queue 711 exists". Finding that word
        // in a refusal would mean the add had run first and a later step had then failed.
        EXPECT_EQ(error.find("exists"), std::string::npos) << "nothing is spoken of as made: " << error;
        // The stored rows are checked too, since a refusal could be worded correctly and still
        // leave a half-made thing behind.
        EXPECT_EQ(t.database.first_text(c.count_sql), "0");

        // Uses the same number again. A row left by the refused attempt would make that number
        // taken and this create would be refused, which is what a person correcting a form would
        // run into.
        const Reply made = send_json("POST", c.target, "act", c.corrected_body);
        EXPECT_EQ(made.status, 201u) << made.body;
        EXPECT_EQ(t.database.first_text(c.count_sql), "1");
        // Cases reuse the numbers 607, 707, 907 and 207, so each must end with them free;
        // otherwise the next case would find its count at 1 before it starts. Members and choices
        // are deleted ahead of the groups, queues and menus they belong to. Of the endpoints just
        // 207 goes, because later cases still need 205.
        t.database.execute("DELETE FROM ring_group_members; DELETE FROM call_queue_members; DELETE FROM ring_groups; "
                           "DELETE FROM call_queues; DELETE FROM endpoints WHERE extension = '207'; "
                           "DELETE FROM menu_choices; DELETE FROM menus");
    }
}

}  // namespace
}  // namespace quolix::api
