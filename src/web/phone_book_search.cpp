#include "web/phone_book_search.hpp"

#include <string>

#include "core/phone_numbers.hpp"
#include "core/like_pattern.hpp"
#include "core/text.hpp"
#include "snapshot/app_rows.hpp"
#include "snapshot/statement.hpp"

namespace quolix::web {
namespace {

// The query in lower case as the database lowers the names it compares it with, so that letters
// beyond ASCII ("Ö") meet their stored lower case whatever the database's locale does with them.
constexpr const char* lower_sql = "SELECT lower($1)";

}  // namespace

Task<nlohmann::json> search_phone_book(DbClient& db, std::string_view typed) {
    const std::string query(trim(typed));
    if (query.size() < shortest_search) co_return nlohmann::json::array();
    const std::string digits = normalize_number(query);
    const std::string number_pattern = digits.empty() ? std::string() : like_anywhere(digits);

    auto found = co_await db.run([query, number_pattern](pqxx::connection& connection) {
        nlohmann::json results = nlohmann::json::array();
        std::string lowered = to_lower_ascii(query);
        attempt_statement([&] { lowered = run_statement(connection, lower_sql, query)[0][0].as<std::string>(); });
        const std::string name_pattern = like_anywhere(lowered);
        for (auto& hit : find_contact_entries(connection, name_pattern, number_pattern)) results.push_back(std::move(hit));
        for (auto& hit : find_extension_entries(connection, name_pattern, number_pattern)) results.push_back(std::move(hit));
        return results;
    });
    co_return found ? std::move(*found) : nlohmann::json::array();
}

}  // namespace quolix::web
