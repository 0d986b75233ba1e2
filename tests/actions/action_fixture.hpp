#pragma once
// The one fixture of the action tests: a migrated database with a shared state and folders for the
// voicemail spool and the recordings; an action pressed through decide as a door would; one value
// or a whole table read back; writes the database turns down; and two presses at once.

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "actions/decide.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"
#include "support/writes_wait.hpp"

namespace quolix::testing {

// What the database says when a write it was told to turn down arrives.
inline constexpr const char* writes_refused = "writes are off here";

// What a lookup gives when it finds no row.
inline const std::string no_row = "(none)";

// Who presses an action.
struct Who {
    bool administrator = true;
    std::string actor;
    // A screen's press carries the form's fields beside the pressed line's own.
    PressFrom from = PressFrom::program;
};

// How the database turns down a write: with an error, or by leaving every row as it is.
enum class Turned { down, aside };

// One press: the action and its arguments.
struct Pressed {
    std::string action;
    nlohmann::json arguments;
    Who who = {};
};

// Runs `action` with its arguments through decide and gives the outcome.
inline ActionOutcome decide_now(AppState& state, const std::string& action, nlohmann::json arguments,
                                Language language = Language::english, Who who = {}) {
    ActionRequest request{.request = {{"action", action}, {"arguments", std::move(arguments)}},
                          .actor = std::move(who.actor),
                          .administrator = who.administrator,
                          .language = language,
                          .from = who.from};
    std::optional<ActionOutcome> outcome;
    run_task([&]() -> Task<> { outcome = co_await decide(state, request); });
    return std::move(*outcome);
}

// The arguments with some of them replaced or added.
inline nlohmann::json merged(nlohmann::json arguments, const nlohmann::json& changes) {
    arguments.update(changes);
    return arguments;
}

class ActionTest : public ::testing::Test {
protected:
    ActionTest() {
        t_.state->voicemail = voicemail_.path().string();
        t_.state->sounds = sounds_.path().string();
        t_.database.execute(R"sql(
CREATE FUNCTION refuse_writes() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN RAISE EXCEPTION 'writes are off here'; END $$;
CREATE FUNCTION skip_writes() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;
)sql");
    }

    ActionOutcome press(const std::string& action, nlohmann::json arguments, Language language = Language::english,
                        Who who = {}) {
        return decide_now(*t_.state, action, std::move(arguments), language, std::move(who));
    }

    // The first column of the query's first row as text; "(null)" for null, no_row for no row.
    // The one parameter is $1.
    std::string stored(const std::string& sql, std::optional<std::string> parameter = std::nullopt) const {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        auto rows = parameter ? work.exec_params(sql, *parameter) : work.exec(sql);
        if (rows.empty()) return no_row;
        return rows[0][0].is_null() ? "(null)" : rows[0][0].as<std::string>();
    }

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

    // Two people press at once: both presses start together while the writes to `tables` wait,
    // and the writes go on once both presses wait on a lock. Gives both outcomes, in the order
    // given.
    std::pair<ActionOutcome, ActionOutcome> press_together(const Pressed& first, const Pressed& second,
                                                           const std::vector<std::string>& tables,
                                                           Language language = Language::english) {
        WritesWait probe(t_.database, tables);
        std::optional<ActionOutcome> one, two;
        std::thread first_press([&] { one = press(first.action, first.arguments, language, first.who); });
        std::thread second_press([&] { two = press(second.action, second.arguments, language, second.who); });
        EXPECT_TRUE(probe.await_waiting(2)) << first.action << " and " << second.action << " never both waited";
        probe.release();
        first_press.join();
        second_press.join();
        return {std::move(*one), std::move(*two)};
    }

    TestState t_;
    TempDir voicemail_;
    TempDir sounds_;
};

// A refusal that carries the database's own text after the family's words.
inline void expect_refused_by_database(const ActionOutcome& outcome, const std::string& start,
                                       const std::string& name) {
    EXPECT_TRUE(outcome.refused) << name << ": " << outcome.sentence;
    EXPECT_EQ(outcome.sentence.substr(0, start.size()), start) << name;
    EXPECT_NE(outcome.sentence.find(writes_refused), std::string::npos) << name << ": " << outcome.sentence;
}

}  // namespace quolix::testing
