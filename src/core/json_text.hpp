#pragma once
// JSON values written straight into a text, byte for byte as nlohmann's dump writes them
// compactly without ASCII escapes and with U+FFFD for bytes that are not UTF-8, but without its
// writer's call per character: a text that needs no escape is copied whole.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quolix {

// The text as a JSON string: the quote, the backslash and the control characters below U+0020
// escaped. Text that is not UTF-8 is written as the dump writes it, with U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The value as `value.dump(-1, ' ', false, error_handler_t::replace)` writes it.
void append_json(std::string& out, const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::ordered_json& value);

// The same, as a text of its own.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace quolix
