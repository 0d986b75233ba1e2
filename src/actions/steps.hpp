#pragma once
// Small steps several action families share: the newest file of a directory, whether a text is a
// mail address, and whether a text is written in dial-pattern characters.

#include "core/files.hpp"
#include <filesystem>
#include <optional>
#include <string_view>

namespace quolix {

// True for a mail address the mail sender takes: a local part of dot-separated atoms, an "@", and
// a domain of dot-separated labels of letters, digits and inner hyphens (or an address literal in
// brackets). Characters beyond ASCII count as letters in both parts.
bool is_mail_address(std::string_view text);

// True when every character is an ASCII digit or one of ! # * + - . N X Z [ ] _; true for the
// empty text.
bool is_pattern_text(std::string_view text);

}  // namespace quolix
