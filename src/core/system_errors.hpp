#pragma once
// The system's own error texts (strerror's, the C library's English) in the language of the
// sentence around them: a German sentence that ends in "Permission denied" is half a sentence to
// whoever reads it.

#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quolix {

// The text with every system error text it holds after ": " (or as the whole text) put in the
// language; the common ones of files, folders and connections are known, any other stays as it is.
std::string translate_system_errors(Language language, std::string_view text);

}  // namespace quolix
