#pragma once
// Small helpers for paths built from outside text and for files read whole: every name that
// arrives from a request or a database row is cut down to one plain component before it is
// joined to a directory, so that nothing built from it can leave that directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quolix::asterisk {

// The last plain component of a path text: "../101" gives "101", "a/b/" gives "b". Gives nothing
// when there is none (an empty text, "." or ".."), and for a text holding a NUL byte, which the
// operating system would cut short into a different name.
std::optional<std::string> last_path_component(std::string_view path);

// The name's extension and stem: the text after and before its last ".", where a name without
// "." or whose only "." is its first character has no extension.
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};
NameParts split_file_name(std::string_view name);

// The operating system's description of an error code.
std::string describe(const std::error_code& error);

}  // namespace quolix::asterisk
