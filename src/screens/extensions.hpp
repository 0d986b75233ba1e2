#pragma once
// The Extensions area: every extension with its phone, recording and voicemail, the sheet that
// adds one, and, once the list is long, a search by number or name.

#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// The text in Unicode lower case, code point by code point; bytes that are not UTF-8 stay as they are.
std::string lower_unicode(std::string_view text);

// The value of `extension_filter` trimmed of Unicode white space and in lower case; empty without one.
std::string wanted_extension_text(const FormValues& form);

// An empty wanted text matches everything; otherwise the number or the lower-cased name contains it.
bool extension_matches(std::string_view wanted, const EndpointRecord& extension);

// The words the rows of the list show, translated once for the whole list, and the installation's
// settings they follow.
struct ExtensionListWords {
    ExtensionListWords(Language language, std::string_view record_calls, std::string_view voicemail_mode);
    std::string_view record_calls;
    std::string_view voicemail_mode;
    std::string_view registered;
    std::string_view no_phone;
    std::string every_call;
    std::string off;
    std::string on;
};

// The cells and the tone of one extension's row, as views into the extension and the words.
struct ExtensionCells {
    std::string_view number, name, phone, recording, voicemail, tone;
};
ExtensionCells extension_cells(const EndpointRecord& extension, const ExtensionListWords& words);

// The row of one extension: number, name, phone, recording, voicemail; it opens its extension.
TableRow extension_row(const EndpointRecord& extension, std::string_view record_calls, std::string_view voicemail_mode,
                       Language language);

}  // namespace quolix
