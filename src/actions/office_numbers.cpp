/*
 * Gathers the numbers of four tables with one query into a sorted set.
 */
#include "actions/office_numbers.hpp"

namespace quolix {
namespace {

// The first SELECT names the column of the whole union, so extension needs the alias for
// row["number"] to find it.
constexpr const char* office_numbers_sql =
    "SELECT extension AS number FROM endpoints\n"
    "UNION SELECT number FROM ring_groups\n"
    "UNION SELECT number FROM call_queues\n"
    "UNION SELECT number FROM menus";

}  // namespace

Result<std::set<std::string, std::less<>>> read_office_numbers(Reader& reader) {
    return try_statement([&] {
        std::set<std::string, std::less<>> found;
        for (const auto& row : reader.exec(office_numbers_sql)) found.insert(row["number"].as<std::string>());
        return found;
    });
}

}  // namespace quolix
