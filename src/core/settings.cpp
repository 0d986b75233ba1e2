#include "core/settings.hpp"

namespace quolix {
namespace {

constexpr const char* read_sql = "SELECT value FROM settings WHERE key = $1";
constexpr const char* read_mail_sql = "SELECT key, value FROM settings WHERE key LIKE 'mail_%'";
constexpr const char* read_report_sql = "SELECT key, value FROM settings WHERE key LIKE 'report_%'";
constexpr const char* read_all_sql = "SELECT key, value FROM settings";
constexpr const char* upsert_sql =
    "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value";
// Stores the pair when the value differs from what the key holds, a key without a row holding
// $3; one row back when it stored.
constexpr const char* change_sql =
    "INSERT INTO settings (key, value) SELECT $1, $2\n"
    "WHERE $2 IS DISTINCT FROM COALESCE((SELECT value FROM settings WHERE key = $1), $3)\n"
    "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value WHERE settings.value IS DISTINCT FROM EXCLUDED.value\n"
    "RETURNING 1";
constexpr const char* insert_if_absent_sql =
    "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING";

const char* family_sql(SettingFamily family) {
    switch (family) {
    case SettingFamily::mail: return read_mail_sql;
    case SettingFamily::report: return read_report_sql;
    case SettingFamily::all: return read_all_sql;
    }
    return read_all_sql;
}

}  // namespace

std::optional<std::string> read_setting(pqxx::transaction_base& work, std::string_view key) {
    pqxx::result rows = work.exec_params(read_sql, std::string(key));
    if (rows.empty()) return std::nullopt;
    return rows[0]["value"].as<std::string>();
}

Task<std::optional<std::string>> read_setting(DbClient& db, std::string_view key) {
    auto value = co_await db.run([key = std::string(key)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return read_setting(work, key);
    });
    co_return value ? *value : std::nullopt;
}

std::vector<Setting> read_settings(pqxx::transaction_base& work, SettingFamily family) {
    std::vector<Setting> pairs;
    for (const auto& row : work.exec(family_sql(family))) {
        pairs.push_back({row["key"].as<std::string>(), row["value"].as<std::string>()});
    }
    return pairs;
}

Task<std::vector<Setting>> read_settings(DbClient& db, SettingFamily family) {
    auto pairs = co_await db.run([family](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return read_settings(work, family);
    });
    co_return pairs ? std::move(*pairs) : std::vector<Setting>{};
}

void write_setting(pqxx::transaction_base& work, std::string_view key, std::string_view value) {
    work.exec_params(upsert_sql, std::string(key), std::string(value));
}

Task<Status> write_setting(DbClient& db, std::string_view key, std::string_view value) {
    co_return co_await db.run([key = std::string(key), value = std::string(value)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        write_setting(work, key, value);
    });
}

Task<Result<bool>> change_setting(DbClient& db, std::string_view key, std::string_view value,
                                  std::string_view absent) {
    co_return co_await db.run([key = std::string(key), value = std::string(value),
                               absent = std::string(absent)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return !work.exec_params(change_sql, key, value, absent).empty();
    });
}

Task<Status> add_setting_if_absent(DbClient& db, std::string_view key, std::string_view value) {
    co_return co_await db.run([key = std::string(key), value = std::string(value)](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(insert_if_absent_sql, key, value);
    });
}

}  // namespace quolix
