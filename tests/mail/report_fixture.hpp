#pragma once
// A migrated database whose time zone is UTC behind a shared state, English texts, and an SMTP
// sink that the stored mail settings point at; and what a pass of a mail task writes.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "core/settings.hpp"
#include "support/run_task.hpp"
#include "support/smtp_sink.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

// What one pass of a mail task wrote on standard output and standard error.
struct PassOutput {
    std::string out;
    std::string err;
};

// Runs the coroutine to its end and gives what it wrote.
template <class F>
PassOutput capture_pass(F task) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_task(std::move(task));
    PassOutput output;
    output.out = ::testing::internal::GetCapturedStdout();
    output.err = ::testing::internal::GetCapturedStderr();
    return output;
}

class ReportTest : public ::testing::Test {
protected:
    explicit ReportTest(SinkOptions sink = {}) : sink_(std::move(sink)) {
        t_.database.execute("ALTER DATABASE \"" + t_.database.name() + "\" SET timezone TO 'UTC'");
        auto db = DbClient::connect(t_.database.conninfo(), 2);
        if (!db) throw std::runtime_error(db.error().text());
        t_.state->db = std::move(*db);
        t_.state->language = Language::english;
        store_setting("mail_host", "127.0.0.1");
        store_setting("mail_port", std::to_string(sink_.port()));
        store_setting("mail_from", "quolix <pbx@example.org>");
        store_setting("mail_tls", "none");
    }

    AppState& state() { return *t_.state; }
    void execute(const std::string& sql) { t_.database.execute(sql); }

    void store_setting(const std::string& key, const std::string& value) {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        work.exec_params("INSERT INTO settings (key, value) VALUES ($1, $2) "
                         "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
                         key, value);
    }

    std::optional<std::string> setting(const std::string& key) {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        auto rows = work.exec_params("SELECT value FROM settings WHERE key = $1", key);
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<std::string>();
    }

    std::string db_text(const std::string& sql) { return t_.database.first_text(sql); }

    TestState t_;
    SmtpSink sink_;
};

}  // namespace quolix::testing
