/*
 * Walks a JSON value recursively and feeds it to a yaml-cpp emitter. Keys and text values both
 * pass through one function, which refuses invalid UTF-8 and forces quotes where a plain text
 * would be read back as another type. Numbers, truth values and null are written plain, so quoting
 * is what tells "200" from 200. Failures end in an exception, so a caller never receives half a
 * document.
 */
#include "openapi/yaml.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "core/text.hpp"

namespace quolix::openapi {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a reader of YAML 1.1 or 1.2 could resolve the plain text to something other than a
// text: a number of any notation (everything that starts like one counts), a truth value, null.
bool resolves_to_other(std::string_view text) {
    // An empty plain value reads back as null.
    if (text.empty()) return true;
    const char first = text.front();
    if (is_digit(first)) return true;
    // Catches "-5", ".5", "-.5", "+.inf" and ".NaN". It errs towards quoting: "-inside" gets
    // quotes as well, which does not change its value.
    if ((first == '+' || first == '-' || first == '.') && text.size() > 1 &&
        (is_digit(text[1]) || text[1] == '.' || lower(text[1]) == 'i' || lower(text[1]) == 'n')) {
        return true;
    }
    // The whole text has to match, whatever its case: "No" is quoted, "Norway" is not.
    const std::string lowered = to_lower_ascii(text);
    constexpr std::array<std::string_view, 10> words = {"~", "null", "true", "false", "yes", "no", "on", "off", "y", "n"};
    for (std::string_view word : words) {
        if (lowered == word) return true;
    }
    return false;
}

void emit_text(YAML::Emitter& out, const std::string& text) {
    if (!is_valid_utf8(text)) throw std::runtime_error("a text of the document is not UTF-8");
    // The quoting applies to the next value alone. Other texts are left to the emitter, which
    // chooses their style.
    if (resolves_to_other(text)) out << YAML::DoubleQuoted;
    out << text;
}

void emit(YAML::Emitter& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
        out << YAML::BeginMap;
        for (const auto& [key, member] : value.items()) {
            out << YAML::Key;
            // Keys need the same care: a response status such as "200" would otherwise come back
            // as a number.
            emit_text(out, key);
            out << YAML::Value;
            emit(out, member);
        }
        out << YAML::EndMap;
        break;
    case Json::value_t::array:
        out << YAML::BeginSeq;
        for (const Json& item : value) emit(out, item);
        out << YAML::EndSeq;
        break;
    case Json::value_t::string: emit_text(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out << value.get<bool>(); break;
    case Json::value_t::number_integer: out << value.get<std::int64_t>(); break;
    // Kept apart from the signed case because values above the largest int64 would turn negative
    // there.
    case Json::value_t::number_unsigned: out << value.get<std::uint64_t>(); break;
    case Json::value_t::number_float: out << value.get<double>(); break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out << YAML::Null; break;
    }
}

}  // namespace

std::string yaml_text(const Json& value) {
    YAML::Emitter out;
    out.SetIndent(2);
    emit(out, value);
    // The emitter records a misuse instead of throwing, so its state is checked before the text is
    // taken.
    if (!out.good()) throw std::runtime_error("the YAML writer failed: " + out.GetLastError());
    std::string text = out.c_str();
    text.push_back('\n');
    return text;
}

}  // namespace quolix::openapi
