#include "snapshot/app_rows.hpp"

#include <fmt/format.h>

#include "core/contact_uri.hpp"
#include "snapshot/statement.hpp"

namespace quolix {
namespace {

constexpr const char* endpoint_statuses_sql =
    "SELECT e.extension, e.display_name, e.wake_driver, e.mobile,\n"
    "EXISTS (SELECT 1 FROM registered_contacts r WHERE r.endpoint = e.extension) AS registered, p.uri\n"
    "FROM endpoints e\n"
    "LEFT JOIN LATERAL (\n"
    "    SELECT uri FROM ps_contacts WHERE endpoint = e.extension\n"
    "    ORDER BY expiration_time DESC NULLS LAST LIMIT 1\n"
    ") p ON true\n"
    "ORDER BY e.extension";

// $1: the pattern for names, $2: the pattern for numbers.
constexpr const char* contact_entries_sql =
    "SELECT name, company, number FROM contacts\n"
    "WHERE lower(name) LIKE $1 OR lower(company) LIKE $1 OR number LIKE $2\n"
    "ORDER BY name LIMIT 20";
constexpr const char* extension_entries_sql =
    "SELECT extension, display_name FROM endpoints\n"
    "WHERE lower(display_name) LIKE $1 OR extension LIKE $2\n"
    "ORDER BY extension LIMIT 20";

std::string column_text(const pqxx::row& row, const char* column) { return row[column].as<std::string>(); }

nlohmann::json one_number(const std::string& number, const char* label) {
    return nlohmann::json::array({{{"number", number}, {"label", label}}});
}

}  // namespace

nlohmann::json list_endpoint_statuses(pqxx::connection& connection) {
    nlohmann::json statuses = nlohmann::json::array();
    attempt_statement([&] {
        nlohmann::json read = nlohmann::json::array();
        for (const auto& row : run_statement(connection, endpoint_statuses_sql)) {
            nlohmann::json alias = nullptr;
            if (!row["uri"].is_null()) {
                if (auto prid = find_pn_prid(row["uri"].as<std::string>())) alias = *prid;
            }
            read.push_back({
                {"extension", column_text(row, "extension")},
                {"display_name", column_text(row, "display_name")},
                {"wake_driver", column_text(row, "wake_driver")},
                {"mobile", row["mobile"].as<bool>()},
                {"registered", row["registered"].as<bool>()},
                {"wake_alias", std::move(alias)},
            });
        }
        statuses = std::move(read);
    });
    return statuses;
}

Task<nlohmann::json> list_endpoint_statuses(DbClient& db) {
    auto statuses = co_await db.run([](pqxx::connection& connection) { return list_endpoint_statuses(connection); });
    co_return statuses ? std::move(*statuses) : nlohmann::json::array();
}

nlohmann::json find_contact_entries(pqxx::connection& connection, const std::string& name_pattern,
                                    const std::string& number_pattern) {
    nlohmann::json entries = nlohmann::json::array();
    attempt_statement([&] {
        nlohmann::json read = nlohmann::json::array();
        for (const auto& row : run_statement(connection, contact_entries_sql, name_pattern, number_pattern)) {
            read.push_back({
                {"name", column_text(row, "name")},
                {"company", column_text(row, "company")},
                {"numbers", one_number(column_text(row, "number"), "work")},
            });
        }
        entries = std::move(read);
    });
    return entries;
}

nlohmann::json find_extension_entries(pqxx::connection& connection, const std::string& name_pattern,
                                      const std::string& number_pattern) {
    nlohmann::json entries = nlohmann::json::array();
    attempt_statement([&] {
        nlohmann::json read = nlohmann::json::array();
        for (const auto& row : run_statement(connection, extension_entries_sql, name_pattern, number_pattern)) {
            std::string extension = column_text(row, "extension");
            std::string name = column_text(row, "display_name");
            read.push_back({
                {"name", name.empty() ? extension : name},
                {"subtitle", fmt::format("Extension {}", extension)},
                {"numbers", one_number(extension, "extension")},
            });
        }
        entries = std::move(read);
    });
    return entries;
}

}  // namespace quolix
