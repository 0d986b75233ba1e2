#pragma once
// Files that arrive inside an action's arguments: base64 text, bare or as the data part of a data
// URL ("data:audio/wav;base64,...").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// The file of one argument: none when the argument is empty (trimmed), else the bytes of the
// text after its last comma (the whole text when it has none), or the refusal "The file did not
// arrive whole. Pick it again." when that is not base64.
Result<std::optional<std::string>> read_upload_argument(const Arguments& args, std::string_view name,
                                                        Language language);

// How many bytes the file of one argument holds once decoded, told from the length of its text
// without decoding it (0 for none): a file too big is refused before the work of reading it.
std::size_t upload_argument_size(const Arguments& args, std::string_view name);

}  // namespace quolix
