/*
 * Sends creates, changes and removals of days off to the served API and compares both the answer
 * and the holidays row behind it. Each test starts from one stored day off, Xmas on 24 December,
 * which the fixture inserts with SQL and not through the API. Where a request must change nothing,
 * the tests also look at the stored spec, the row count or the applier's counter, since a status
 * alone would not show a half-made change.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"

namespace quolix::api {
namespace {

using Json = nlohmann::ordered_json;
using web::testing::Reply;

struct HolidayWrites : testing::ServedApi {
    HolidayWrites() {
        t.database.execute(
            "INSERT INTO holidays (name, spec, announcement) VALUES ('Xmas', '*,*,24,dec', 'tt-monkeys')");
    }
    // Column and name go into the SQL as they are, so they have to be plain literals without a
    // quote. The cast gives text for any column: is_active comes back as "true" or "false".
    std::string stored(const std::string& column, const std::string& name = "Xmas") {
        return t.database.first_text("SELECT " + column + "::text FROM holidays WHERE name = '" + name + "'");
    }
    std::string holiday_count() { return t.database.first_text("SELECT count(*) FROM holidays"); }
};

TEST_F(HolidayWrites, ACreateAnswersTheDayOffAndSwitchesItOffOnlyWhenAsked) {
    const Reply created = send_json("POST", "/api/v1/holidays", "act", R"({"name":"Easter","day":5,"month":"apr"})");
    EXPECT_EQ(created.status, 201u);
    EXPECT_EQ(created.body, R"({"said":"Easter is a day off from now on.","result":{"name":"Easter","day":5,)"
                            R"("month":"apr","announcement":"","active":true}})");
    // Day and month land in the last two of the four comma-separated fields.
    EXPECT_EQ(stored("spec", "Easter"), "*,*,5,apr");

    const Reply off = send_json("POST", "/api/v1/holidays", "act",
                                R"({"name":"May","day":1,"month":"may","active":false})");
    EXPECT_EQ(off.status, 201u);
    const Json body = Json::parse(off.body);
    EXPECT_EQ(body.at("said"), "May is stored switched off: it is an ordinary day until it is switched on.")
        << "made switched off in its add, never on for a moment";
    EXPECT_EQ(body.at("result").at("active"), false);
}

TEST_F(HolidayWrites, ACreateWithoutADayIsTheActionsToRefuse) {
    const int applies = t.applier->applies;
    const Reply refused = send_json("POST", "/api/v1/holidays", "act", R"({"name":"Easter","month":"apr"})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(Json::parse(refused.body).at("refused"), true);
    EXPECT_EQ(holiday_count(), "1");
    EXPECT_EQ(t.applier->applies, applies);
    // A missing day gets as far as the action and answers 422, while a day of -1 answers 400.
    EXPECT_EQ(send_json("POST", "/api/v1/holidays", "act", R"({"name":"Easter","day":-1})").status, 400u);
}

TEST_F(HolidayWrites, AnUpdateSendsWhatItLeavesOutAsStoredAndNeverRenames) {
    const Reply renamed = send_json("PUT", "/api/v1/holidays/Xmas", "act", R"({"month":"nov","name":"Other"})");
    EXPECT_EQ(renamed.status, 422u) << "a change keeps the name its path names";
    EXPECT_EQ(stored("spec"), "*,*,24,dec") << "and nothing of the body was changed";

    // Repeating the stored name is allowed. The body gives no day and no announcement, so both
    // come from the stored row and 24 dec becomes 24 nov.
    const Reply moved = send_json("PUT", "/api/v1/holidays/Xmas", "act", R"({"month":"nov","name":"Xmas"})");
    EXPECT_EQ(moved.status, 200u);
    EXPECT_EQ(moved.body, R"({"said":"Xmas is changed.","result":{"name":"Xmas","day":24,"month":"nov",)"
                          R"("announcement":"tt-monkeys","active":true}})");
    EXPECT_EQ(stored("spec"), "*,*,24,nov");

    // Taken after the real change above, so the three bodies that follow must leave the counter
    // exactly here.
    const int applies = t.applier->applies;
    for (const char* nothing : {R"({"active":true})", R"({"name":"Xmas"})", "{}"}) {
        const Reply same = send_json("PUT", "/api/v1/holidays/Xmas", "act", nothing);
        EXPECT_EQ(same.status, 200u) << nothing;
        EXPECT_EQ(Json::parse(same.body).at("said"), "Nothing changed: it already is as asked.") << nothing;
    }
    EXPECT_EQ(t.applier->applies, applies) << "nothing ran";

    const Reply off = send_json("PUT", "/api/v1/holidays/Xmas", "act", R"({"day":25,"active":false})");
    EXPECT_EQ(off.status, 200u);
    // One request changed the date and the switch, and the answer joins a sentence for each.
    EXPECT_EQ(Json::parse(off.body).at("said"), "Xmas is changed. Xmas is an ordinary day now.");
    EXPECT_EQ(stored("spec") + " " + stored("is_active"), "*,*,25,nov false");
}

TEST_F(HolidayWrites, AnUpdateOfADayOffThatIsNotThereRunsNothing) {
    // Names match letter for letter: xmas differs in case, and %20 decodes to a leading blank that
    // is not trimmed.
    for (const char* path : {"/api/v1/holidays/xmas", "/api/v1/holidays/%20Xmas"}) {
        const Reply missing = send_json("PUT", path, "act", R"({"day":1})");
        EXPECT_EQ(missing.status, 404u) << path;
        EXPECT_EQ(Json::parse(missing.body).at("error").get<std::string>().rfind("There is no day off called ", 0), 0u);
    }
    // Even an empty body answers 404 and not "Nothing changed": a missing day off comes before the
    // question of what would change.
    EXPECT_EQ(send_json("PUT", "/api/v1/holidays/xmas", "act", "{}").body,
              R"({"error":"There is no day off called xmas.","refused":true})");
    EXPECT_EQ(stored("spec"), "*,*,24,dec");
    EXPECT_EQ(t.applier->applies, 0);
}

TEST_F(HolidayWrites, ARefusedSwitchOnUpdateAnswersItsRefusalAndTheDateIsNotChangedEither) {
    // The day off is renamed as soon as its date changes, so the switch that follows finds none.
    t.database.execute(R"sql(
CREATE FUNCTION rename_xmas() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN UPDATE holidays SET name = 'Moved' WHERE name = NEW.name; RETURN NULL; END $$;
CREATE TRIGGER rename_xmas AFTER UPDATE OF spec ON holidays FOR EACH ROW EXECUTE FUNCTION rename_xmas();
)sql");
    // Storing day 26 fires the trigger, which renames Xmas to Moved, so switching off Xmas finds
    // nothing and fails. The trigger watches spec only, so its own update of name does not fire it
    // again. Finding the row under Xmas afterwards shows that the rename was undone along with the
    // date.
    const Reply refused = send_json("PUT", "/api/v1/holidays/Xmas", "act", R"({"day":26,"active":false})");
    EXPECT_EQ(refused.status, 422u);
    EXPECT_EQ(refused.body, R"({"error":"There is no day off called Xmas.","refused":true})");
    EXPECT_EQ(stored("spec", "Xmas"), "*,*,24,dec") << "the change is stored whole or not at all";
    EXPECT_EQ(holiday_count(), "1");
}

TEST_F(HolidayWrites, ARemoveAsksFirstAndAMissingDayOffIsNotLookedFor) {
    const Reply asked = ask("DELETE", "/api/v1/holidays/Xmas", "act");
    EXPECT_EQ(asked.status, 422u);
    EXPECT_EQ(Json::parse(asked.body).at("refused"), true);
    EXPECT_EQ(holiday_count(), "1");

    EXPECT_EQ(ask("DELETE", "/api/v1/holidays/Xmas?confirm=yes&confirm=yes", "act").status, 400u);
    const Reply twice_missing = ask("DELETE", "/api/v1/holidays/None?confirm=yes&confirm=no", "act");
    EXPECT_EQ(twice_missing.status, 400u) << "the query is read before anything is looked up";
    EXPECT_EQ(twice_missing.body, R"({"error":"Failed to deserialize query string: duplicate field `confirm`","refused":true})");

    const Reply missing = ask("DELETE", "/api/v1/holidays/None?confirm=yes", "act");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, R"({"error":"There is no day off called None.","refused":true})");
    EXPECT_EQ(t.applier->applies, 0);

    const Reply removed = ask("DELETE", "/api/v1/holidays/Xmas?confirm=yes", "act");
    EXPECT_EQ(removed.status, 200u);
    // A single key: unlike a create or an update, a removal has no result to send back.
    EXPECT_EQ(Json::parse(removed.body).size(), 1u) << removed.body;
    EXPECT_EQ(holiday_count(), "0");
}

}  // namespace
}  // namespace quolix::api
