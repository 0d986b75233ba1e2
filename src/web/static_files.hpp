#pragma once
// A file service over one directory, meant as a router's fallback: GET and HEAD of a path answer
// the file it names, a directory answers its "index.html", anything else 404. No request reaches
// a file outside the directory: "." and ".." segments are refused and links that lead out of it
// are not followed.

#include <filesystem>
#include <string>
#include <string_view>

#include "web/router.hpp"

namespace quolix::web {

// The content type for a file name, by its extension (any letter case).
std::string content_type_for(std::string_view file_name);

// The handler serving `root`. Files are read on the blocking pool.
Handler serve_directory(std::filesystem::path root);

}  // namespace quolix::web
