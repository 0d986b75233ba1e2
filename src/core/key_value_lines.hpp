#pragma once
// Reading lines of the form key=value into (key, value) pairs, one pair at a time.
//
// Its input must not be a line dump of free text, such as psql's unaligned output of
// key || '=' || value: a value holding a line feed is cut into lines there, and a continuation
// line holding "=" would read as a pair of its own, overriding a real key where the later line
// wins. Settings whose values may hold anything are read as separate columns instead.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

struct KeyValue {
    std::string key;
    std::string value;
    bool operator==(const KeyValue&) const = default;
};

// Hands out the pairs of a text in line order. Lines are cut at line feeds (a carriage return
// right before a line feed goes with it; any other stays in the line). A line without "=" gives no
// pair; otherwise the key is what stands before the first "=", trimmed of Unicode white space,
// and the value everything after it, unchanged. The text is borrowed and must outlive the reader.
class KeyValueLines {
public:
    explicit KeyValueLines(std::string_view text) : rest_(text), done_(text.empty()) {}

    // The next pair, or none once the text is used up (and from then on).
    std::optional<KeyValue> next();

private:
    std::string_view rest_;
    bool done_;
};

// The reader over the text.
inline KeyValueLines read_key_value_lines(std::string_view text) { return KeyValueLines(text); }

}  // namespace quolix
