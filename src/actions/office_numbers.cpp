#include "actions/office_numbers.hpp"

#include <fmt/format.h>

namespace quolix {
namespace {

constexpr const char* office_numbers_sql =
    "SELECT extension AS number FROM endpoints\n"
    "UNION SELECT number FROM ring_groups\n"
    "UNION SELECT number FROM call_queues\n"
    "UNION SELECT number FROM menus";

}  // namespace

Result<std::set<std::string, std::less<>>> read_office_numbers(Reader& reader) {
    auto numbers = try_statement([&] {
        std::set<std::string, std::less<>> found;
        for (const auto& row : reader.exec(office_numbers_sql)) found.insert(row["number"].as<std::string>());
        return found;
    });
    if (!numbers) return Error::sentence(fmt::format("Could not read the numbers in use: {}", numbers.error().text()));
    return numbers;
}

}  // namespace quolix
