#pragma once
// The words of a thing's recording and of an extension's voicemail, as every list and every screen
// of one thing reads them, and the options of a thing's own recording choice.

#include <string>
#include <string_view>

#include "core/language.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// Whether a thing's calls are recorded: its own setting ("all", "none" or empty) decides; an empty
// one follows the installation's.
bool records_calls(std::string_view own, std::string_view installation);

// The words of records_calls: "every call" or "off", translated.
std::string recording_words(std::string_view own, std::string_view installation, Language language);

// Empty (follow the installation), "all" and "none", with English labels for the Choice's writer.
Options recording_options();

// With the installation's voicemail setting "all", the mail address as stored, or "on" when there
// is none; with any other setting "off" (translated).
std::string voicemail_words(std::string_view mail, std::string_view voicemail_mode, Language language);

}  // namespace quolix
