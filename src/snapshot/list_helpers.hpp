#pragma once
// Small list-building operations over rows and texts that the routes, the executor and the health
// summary share.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

namespace quolix {

// The longest text value that text_entries keeps, in bytes.
inline constexpr std::size_t longest_text_entry = 4096;

// The "name" column of every row, in row order.
std::vector<std::string> collect_names(const pqxx::result& rows);

// The first "name" of the rows whose schedule word (the name of its dial-plan context) equals that
// of `wanted` (so Late Shift, late shift, Late/Shift and Late-Shift clash); none when no row's does.
std::optional<std::string> find_schedule_clash(const pqxx::result& rows, std::string_view wanted);
// The same over names already read.
std::optional<std::string> find_schedule_clash(const std::vector<std::string>& names, std::string_view wanted);

// For each key in order, its value trimmed; keys missing or blank give nothing.
std::vector<std::string> values_of_keys(const std::map<std::string, std::string>& map,
                                        const std::vector<std::string>& keys);

// The texts of `first` that equal no text of `second`, in order, duplicates kept.
std::vector<std::string> missing_from(const std::vector<std::string>& first, const std::vector<std::string>& second);

// Each pair of an extension and its password as "{extension} {password}".
std::vector<std::string> list_new_passwords(const std::vector<std::pair<std::string, std::string>>& pairs);

// Each pair as "{name}={value}", "(none)" standing for an empty value.
std::vector<std::string> key_value_lines(const std::vector<std::pair<std::string, std::string>>& pairs);

// The pieces between separators, empty ones left out.
std::vector<std::string> split_nonempty(std::string_view text, std::string_view separator);

// The entries of a JSON object whose value is a string of at most 4,096 bytes, by key; every
// other entry (numbers, booleans, null, arrays, objects, longer strings) is left out. A value
// that is not an object gives none.
std::map<std::string, std::string> text_entries(const nlohmann::json& object);

// The contacts of a certificate order: none without an address, else "mailto:" and the address.
std::vector<std::string> acme_contacts(const std::optional<std::string>& mail);

}  // namespace quolix
