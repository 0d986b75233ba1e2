#include "core/json_text.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {
namespace {

// The escapes of a JSON string, over text that is UTF-8.
void append_escaped_utf8(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte); break;
        }
    }
    out.append(text, run);
}

// Most texts of an answer are short ASCII with nothing to escape: one look, then one copy.
bool needs_no_escape(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    });
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The members in the order the value keeps them, which is the order dump writes them in.
template <class Json>
void append_value(std::string& out, const Json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: out += "null"; return;
    case nlohmann::json::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::number_integer:
        fmt::format_to(std::back_inserter(out), "{}", value.template get<std::int64_t>());
        return;
    case nlohmann::json::value_t::number_unsigned:
        fmt::format_to(std::back_inserter(out), "{}", value.template get<std::uint64_t>());
        return;
    case nlohmann::json::value_t::string: append_json_string(out, value.template get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first) out += ',';
            first = false;
            append_value(out, item);
        }
        out += ']';
        return;
    }
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            append_json_string(out, it.key());
            out += ':';
            append_value(out, it.value());
        }
        out += '}';
        return;
    }
    default:
        // Floating point numbers and binary values: the dump's own way of writing them.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    if (needs_no_escape(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    if (!is_ascii(text) && !is_valid_utf8(text)) {
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    append_escaped_utf8(out, text);
    out += '"';
}

void append_json_string_inside(std::string& out, std::string_view text) {
    if (needs_no_escape(text)) {
        out += text;
        return;
    }
    if (is_ascii(text) || is_valid_utf8(text)) {
        append_escaped_utf8(out, text);
    } else {
        append_escaped_utf8(out, to_text_lossy(text));
    }
}

void append_json(std::string& out, const nlohmann::json& value) { append_value(out, value); }
void append_json(std::string& out, const nlohmann::ordered_json& value) { append_value(out, value); }

std::string json_text(const nlohmann::json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

std::string json_text(const nlohmann::ordered_json& value) {
    std::string out;
    append_json(out, value);
    return out;
}

}  // namespace quolix
