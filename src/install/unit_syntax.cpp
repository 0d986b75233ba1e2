/*
 * Converts values to and from the text of a systemd unit. The writing functions refuse with
 * nullopt what cannot be represented, double each "%", and quote only where a word needs it; the
 * reading functions undo this, so a value written by unit_word comes back unchanged from
 * read_unit_words. Reading a unit takes two steps: read_unit_section joins continued lines and
 * splits out keys and raw values, then the caller picks the word reader or the whole-value reader
 * according to the kind of setting. Nothing is kept between calls.
 */
#include "install/unit_syntax.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

bool is_unit_blank(char c) { return c == ' ' || c == '\t'; }

bool has_control_byte(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

// Whether systemd could be given the text back at all: not empty, UTF-8, no control character.
bool is_writable(std::string_view text) { return !text.empty() && is_valid_utf8(text) && !has_control_byte(text); }

// The text with every "%" written "%%".
std::string escape_specifiers(std::string_view text) { return replace_all(std::string(text), "%", "%%"); }

}  // namespace

std::optional<std::string> unit_word(std::string_view value) {
    if (!is_writable(value)) return std::nullopt;
    const std::string word = escape_specifiers(value);
    // A word with no blank, quote or backslash needs no quoting. "/mnt/my disk 5%" does, and
    // becomes "/mnt/my disk 5%%" inside double quotes.
    if (word.find_first_of(" \t\"'\\") == std::string::npos) return word;
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::vector<UnitSetting> read_unit_section(std::string_view text, std::string_view name) {
    std::vector<UnitSetting> settings;
    // Set anew at each header, so settings from several sections of the same name are gathered
    // together, repeated keys included.
    bool inside = false;
    // Lines joined by a backslash at their end are one setting; the backslash stands for a blank.
    std::string joined;
    for (const std::string& raw : split(text, '\n')) {
        std::string_view line = trim(raw);
        const bool continued = line.ends_with('\\');
        if (!joined.empty() || continued) {
            // A comment inside a continued setting is left out of it.
            if (!joined.empty() && (line.starts_with('#') || line.starts_with(';'))) continue;
            joined += std::string(continued ? line.substr(0, line.size() - 1) : line) + " ";
            if (continued) continue;
            line = trim(joined);
        }
        // The copy must be made before `joined` is cleared, since `line` may be a view into it.
        const std::string setting(line);
        joined.clear();
        if (setting.empty() || setting.front() == '#' || setting.front() == ';') continue;
        if (setting.front() == '[') {
            // The length is compared first, which keeps the substr within bounds for a line as
            // short as "[". A header that does not match ends the section.
            inside = setting.size() == name.size() + 2 && setting.back() == ']' &&
                     std::string_view(setting).substr(1, name.size()) == name;
            continue;
        }
        // Only the first "=" divides key from value: "Environment=A=1" gives the key "Environment"
        // and the value "A=1".
        const std::size_t equals = setting.find('=');
        if (!inside || equals == std::string::npos) continue;
        settings.push_back({.key = std::string(trim(std::string_view(setting).substr(0, equals))),
                            .value = std::string(trim(std::string_view(setting).substr(equals + 1)))});
    }
    return settings;
}

std::vector<std::string> read_unit_words(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: "" between blanks yields an empty word,
    // while a run of blanks yields nothing.
    bool in_word = false;
    char quote = 0;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        // Tested before the quote state, so an escaped quote does not close its word. The index
        // steps over the kept character, which is therefore not examined again. A backslash at the
        // very end has nothing to keep and is taken literally.
        if (c == '\\' && at + 1 < value.size()) {
            word += value[++at];
            in_word = true;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            in_word = true;
        } else if (is_unit_blank(c)) {
            if (in_word) words.push_back(replace_all(std::move(word), "%%", "%"));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(replace_all(std::move(word), "%%", "%"));
    return words;
}

std::optional<std::string> unit_program_word(std::string_view path) {
    // unit_word would escape these and return a word, so they are refused beforehand. A blank in
    // the path is fine and only leads to quotes.
    if (path.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
    return unit_word(path);
}

std::optional<std::string> unit_whole_value(std::string_view value) {
    // is_writable comes first because it rules out the empty value, on which front() and back()
    // are undefined.
    if (!is_writable(value) || is_unit_blank(value.front()) || is_unit_blank(value.back()) || value.back() == '\\') {
        return std::nullopt;
    }
    return escape_specifiers(value);
}

std::string read_unit_whole_value(std::string_view value) { return replace_all(std::string(value), "%%", "%"); }

}  // namespace quolix
