#pragma once
// What an archive says about itself and what a load names: the manifest's fields, the order of
// version texts, and the database a connection text points at.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

// The value of the first manifest line that begins with `key` and a blank, trimmed; none when
// no line does or that value is blank.
std::optional<std::string> manifest_field(std::string_view manifest, std::string_view key);

// True when version text `a` is newer than `b`: dot-separated whole numbers compared in turn (a
// part that is no number counts as 0); when one list begins the other, the longer is newer, so
// 1.2.0 is newer than 1.2.
bool is_newer_archive_version(std::string_view a, std::string_view b);

// The database a connection text names, for the summary of a load: the path of a postgres://
// URL up to its query, the last dbname= word of a key=value text (the one libpq connects to), or
// "QUOLIX_DB points at".
std::string database_name(std::string_view conninfo);

}  // namespace quolix
