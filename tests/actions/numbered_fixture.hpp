#pragma once
// What the tests of the ring group, queue and menu actions share: an installation with a few of
// each, a way to press an action through decide as an administrator, to read a stored value back,
// and to make the database refuse every write to one table.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/pressing.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

// Extensions 21 to 23; group 20 and queue 30 with 21 in them; menu 40; a recording "welcome".
inline constexpr const char* numbered_installation = R"sql(
INSERT INTO endpoints (extension, secret) VALUES ('21', 's'), ('22', 's'), ('23', 's');
INSERT INTO ring_groups (number) VALUES ('20');
INSERT INTO ring_group_members (group_number, extension) VALUES ('20', '21');
INSERT INTO call_queues (number) VALUES ('30');
INSERT INTO call_queue_members (queue_number, extension) VALUES ('30', '21');
INSERT INTO menus (number, announcement) VALUES ('40', 'quolix/welcome');
CREATE FUNCTION refuse_writes() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN RAISE EXCEPTION 'writes are off here'; END $$;
)sql";

class NumberedThings : public ::testing::Test {
protected:
    void SetUp() override {
        t_.database.execute(numbered_installation);
        sounds_.write("welcome.wav", "RIFF");
        t_.state->sounds = sounds_.path().string();
    }

    ActionOutcome press(const std::string& action, nlohmann::json arguments, Language language = Language::english) {
        return decide_now(*t_.state, action, std::move(arguments), language);
    }

    // The first column of the query's first row as text; "(null)" for null, "(none)" for no row.
    std::string stored(const std::string& sql) { return first_value(t_.database, sql); }

    // From now on every statement that writes to the table fails, whether it would touch a row or not.
    void refuse_writes_to(const std::string& table) {
        t_.database.execute("CREATE TRIGGER writes_off BEFORE INSERT OR UPDATE OR DELETE ON " + table +
                            " FOR EACH STATEMENT EXECUTE FUNCTION refuse_writes()");
    }

    TestState t_;
    TempDir sounds_;
};

// The refusal of a write the database turned down: the sentence up to the database's text, then
// that text.
inline void expect_database_refusal(const ActionOutcome& outcome, const std::string& start, const char* name) {
    EXPECT_TRUE(outcome.refused) << name << ": " << outcome.sentence;
    EXPECT_EQ(outcome.sentence.substr(0, start.size()), start) << name;
    EXPECT_NE(outcome.sentence.find("writes are off here"), std::string::npos) << name << ": " << outcome.sentence;
}

}  // namespace quolix::testing
