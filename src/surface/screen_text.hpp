#pragma once
// The text of a screen as its sections write it, line after line: either plainly into a string,
// or straight into the inside of a JSON string, the reply's body, escaped as it comes, so that a
// screen sent to the web interface is written once and never copied or escaped afterwards.

#include <cstddef>
#include <string>
#include <string_view>

namespace quolix {

class ScreenText {
public:
    enum class Form {
        plain,
        // Escaped as a JSON string's inside; bytes that are not UTF-8 are written as U+FFFD.
        // Every piece appended must end where a character ends: the writers split texts only at
        // ASCII bytes.
        json_string,
    };

    ScreenText(std::string& out, Form form) : out_(out), form_(form) {}
    ScreenText(const ScreenText&) = delete;
    ScreenText& operator=(const ScreenText&) = delete;

    ScreenText& operator+=(std::string_view text);
    ScreenText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // Appends a piece whose JSON form the caller worked out beforehand: `plain` in the plain form,
    // `json` (what the JSON form makes of `plain`) in the other. For pieces written very often.
    void append_written(std::string_view plain, std::string_view json) { out_ += form_ == Form::plain ? plain : json; }
    // Which of the two the form writes.
    std::string_view written(std::string_view plain, std::string_view json) const {
        return form_ == Form::plain ? plain : json;
    }

    // Where the text stands, to come back to with back_to: what was written after it is dropped.
    std::size_t mark() const { return out_.size(); }
    void back_to(std::size_t mark) { out_.resize(mark); }

private:
    std::string& out_;
    Form form_;
};

// A fixed piece of screen text with its JSON form worked out once, for ScreenText::append_written.
struct WrittenPiece {
    explicit WrittenPiece(std::string_view text);
    std::string_view plain;
    std::string json;
};

inline ScreenText& operator+=(ScreenText& out, const WrittenPiece& piece) {
    out.append_written(piece.plain, piece.json);
    return out;
}

}  // namespace quolix
