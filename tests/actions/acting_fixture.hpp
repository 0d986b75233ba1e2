#pragma once
// What the tests of the extension, people and message actions share: pressing an action through
// decide, reading what the database keeps, and making the database turn down a table's writes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/pressing.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

// What the database says when a write it was told to turn down arrives.
inline constexpr const char* writes_refused = "writes are off here";

// Who presses an action.
struct Who {
    bool administrator = true;
    std::string actor;
};

// How the database turns down a write: with an error, or by leaving every row as it is.
enum class Turned { down, aside };

class Acting : public ::testing::Test {
protected:
    void SetUp() override {
        t_.state->voicemail = voicemail_.path().string();
        t_.database.execute(R"sql(
CREATE FUNCTION refuse_writes() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN RAISE EXCEPTION 'writes are off here'; END $$;
CREATE FUNCTION skip_writes() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;
)sql");
    }

    ActionOutcome press(const std::string& action, nlohmann::json arguments, Language language = Language::english,
                        Who who = {}) {
        return decide_now(*t_.state, action, std::move(arguments), language, who.administrator, who.actor);
    }

    // The first column of the query's first row as text; "(null)" for null, "(none)" for no row.
    std::string stored(const std::string& sql) const { return first_value(t_.database, sql); }

    // Every row of the table as one text, to see that a refusal changed nothing.
    std::string rows_of(const std::string& table) const {
        return stored("SELECT coalesce(string_agg(t::text, ' | ' ORDER BY t::text), '') FROM " + table + " t");
    }

    // From now on every write of that kind ("INSERT", "UPDATE", "DELETE") to the table fails, or
    // leaves every row it would change as it is.
    void refuse_writes_to(const std::string& table, const std::string& writes = "INSERT OR UPDATE OR DELETE",
                          Turned how = Turned::down) const {
        if (how == Turned::down) {
            t_.database.execute("CREATE TRIGGER writes_off BEFORE " + writes + " ON " + table +
                                " FOR EACH STATEMENT EXECUTE FUNCTION refuse_writes()");
        } else {
            t_.database.execute("CREATE TRIGGER writes_off BEFORE " + writes + " ON " + table +
                                " FOR EACH ROW EXECUTE FUNCTION skip_writes()");
        }
    }

    void allow_writes_to(const std::string& table) const {
        t_.database.execute("DROP TRIGGER IF EXISTS writes_off ON " + table);
    }

    TestState t_;
    TempDir voicemail_;
};

// A refusal that carries the database's own text after the family's words.
inline void expect_refused_by_database(const ActionOutcome& outcome, const std::string& start,
                                       const std::string& name) {
    EXPECT_TRUE(outcome.refused) << name << ": " << outcome.sentence;
    EXPECT_EQ(outcome.sentence.substr(0, start.size()), start) << name;
    EXPECT_NE(outcome.sentence.find(writes_refused), std::string::npos) << name << ": " << outcome.sentence;
}

}  // namespace quolix::testing
