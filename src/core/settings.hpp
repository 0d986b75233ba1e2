#pragma once
// The settings table: what an installation decides at run time, as key and value texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "core/db.hpp"

namespace quolix {

struct Setting {
    std::string key;
    std::string value;
    bool operator==(const Setting&) const = default;
};

// The families that are read at once.
enum class SettingFamily { mail, report, all };

// The value of one key; nothing when the key has no row or the database did not answer.
Task<std::optional<std::string>> read_setting(DbClient& db, std::string_view key);
std::optional<std::string> read_setting(pqxx::transaction_base& work, std::string_view key);

// Every pair of one family ("mail_…", "report_…") or every pair; empty when the database did
// not answer.
Task<std::vector<Setting>> read_settings(DbClient& db, SettingFamily family);
std::vector<Setting> read_settings(pqxx::transaction_base& work, SettingFamily family);

// Inserts the pair, or replaces the value when the key exists.
Task<Status> write_setting(DbClient& db, std::string_view key, std::string_view value);
void write_setting(pqxx::transaction_base& work, std::string_view key, std::string_view value);

// Stores the pair unless the key holds that value already, a key without a row counting as
// holding `absent`; whether it stored anything. One statement, so two changes at once store once.
Task<Result<bool>> change_setting(DbClient& db, std::string_view key, std::string_view value, std::string_view absent);

// Inserts the pair only when the key has no row yet; an existing value stays.
Task<Status> add_setting_if_absent(DbClient& db, std::string_view key, std::string_view value);

}  // namespace quolix
