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

// The same escapes without the quotes around them, for a string written in pieces; text that is
// not UTF-8 gets U+FFFD for each byte that cannot be read, as to_text_lossy gives it.
void append_json_string_inside(std::string& out, std::string_view text);

// The value as `value.dump(-1, ' ', false, error_handler_t::replace)` writes it.
void append_json(std::string& out, const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::ordered_json& value);

// One object's members written straight into a text, in the order they are given, as the dump
// writes them: for the records of a long list, which then build no tree.
class JsonObjectText {
public:
    explicit JsonObjectText(std::string& out) : out_(out) { out_ += '{'; }
    JsonObjectText(const JsonObjectText&) = delete;
    JsonObjectText& operator=(const JsonObjectText&) = delete;
    ~JsonObjectText() { out_ += '}'; }

    void member(std::string_view key, std::string_view value) {
        name(key);
        append_json_string(out_, value);
    }
    void member(std::string_view key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
    }

private:
    void name(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        append_json_string(out_, key);
        out_ += ':';
    }

    std::string& out_;
    bool first_ = true;
};

// The same, as a text of its own.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace quolix
