#pragma once
// Runs the quolix program's verbs as processes against a database of their own, and reads the
// rows they leave.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "core/migrations.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

// A connection string no server answers: a verb that refuses before the database never
// notices, and one that tries to connect fails with a database error instead.
inline const std::string nowhere_db = "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=2";

// Every folder and file a verb reads or writes by default on a machine (Asterisk's configuration
// and sounds, the spool, the recordings, the archives, the moves, the certificates, the wake
// token, the service's unit), named inside `folder` instead; with no environment file. A verb run with these never
// meets the machine that runs the test.
inline EnvChanges machine_environment(const std::filesystem::path& folder) {
    return {{"QUOLIX_ENV_FILE", (folder / "no-such.env").string()},
            {"QUOLIX_ASTERISK_CONFIG", (folder / "asterisk").string()},
            {"QUOLIX_ASTERISK_SOUNDS", (folder / "asterisk-sounds").string()},
            {"QUOLIX_RECORDINGS", (folder / "recordings").string()},
            {"QUOLIX_VOICEMAIL", (folder / "voicemail").string()},
            {"QUOLIX_SOUNDS", (folder / "sounds").string()},
            {"QUOLIX_BACKUPS", (folder / "backups").string()},
            {"QUOLIX_MOVES", (folder / "moves").string()},
            {"QUOLIX_TLS_CACHE", (folder / "acme").string()},
            {"QUOLIX_WAKE_TOKEN_FILE", (folder / "wake-token").string()},
            {"QUOLIX_SERVICE_FILE", (folder / "quolix.service").string()}};
}

class VerbTest : public ::testing::Test {
protected:
    // The test's database logged in as `login`: a verb that loads an archive needs its own role.
    explicit VerbTest(Login login = Login::cluster) : database(Schema::empty, login) {}

    // Runs `quolix <words...>` with QUOLIX_DB at `db` (this test's database unless given), no
    // environment file, the machine's folders in the test's own and English sentences, feeding
    // `input` on standard input.
    ProcessResult verb(const std::vector<std::string>& words, const std::string& input = "",
                       std::optional<std::string> db = std::nullopt) const {
        return verb_in("en", words, input, db);
    }

    // The same with QUOLIX_LANGUAGE at `language` (unset when none).
    ProcessResult verb_in(std::optional<std::string> language, const std::vector<std::string>& words,
                          const std::string& input = "", std::optional<std::string> db = std::nullopt) const {
        std::vector<std::string> args = {quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        return run_process(
            args, on_this_machine({{"QUOLIX_DB", db.value_or(database.conninfo())}, {"QUOLIX_LANGUAGE", std::move(language)}}),
            input);
    }

    // The rows of a query with $n parameters, for checking what a verb left.
    template <class... Params>
    pqxx::result query(const std::string& sql, const Params&... params) const {
        pqxx::connection connection(database.conninfo());
        pqxx::nontransaction work(connection);
        return work.exec_params(sql, params...);
    }

    // The first column of the first row as text ("" for NULL), or "(no row)".
    template <class... Params>
    std::string value(const std::string& sql, const Params&... params) const {
        pqxx::result rows = query(sql, params...);
        if (rows.empty()) return "(no row)";
        return rows[0][0].is_null() ? "" : rows[0][0].as<std::string>();
    }

    // The test's own stand-in for the machine's folders.
    const std::filesystem::path& machine_folder() const { return machine_.path(); }
    // `own` over the machine's folders in the test's own (machine_environment).
    EnvChanges on_this_machine(EnvChanges own) const {
        EnvChanges env = machine_environment(machine_folder());
        for (auto& [name, value] : own) env[name] = std::move(value);
        return env;
    }

    // Brings the schema up to date, for fixtures that need rows before the verb runs.
    void migrate() const {
        pqxx::connection connection(database.conninfo());
        auto applied = apply_migrations(connection);
        ASSERT_TRUE(applied) << applied.error().text();
    }

    TestDatabase database;
    TempDir machine_;
};

}  // namespace quolix::testing
