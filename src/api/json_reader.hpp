#pragma once
// A one-pass JSON reader over the bytes of a request body: it walks the text once, straight into
// the record being read, and builds no tree. Its first complaint ends the reading; the complaint
// carries what went wrong, the path of the value it concerns, and the line and column where the
// reader stood (lines from 1; the column counts the bytes read on that line, so an empty text is
// at line 1 column 0).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::api {

enum class ComplaintKind {
    syntax,  // not JSON, cut short, or something after the value
    shape,   // JSON, but not of the shape the record takes
    unknown, // a field the record does not have
    // A text no stored text holds (a line break, or another control character): JSON of the
    // right shape that asks for what nothing here keeps. Noted, not ending the reading, so that a
    // body that is no JSON is still told so first.
    unstorable,
};

struct Complaint {
    ComplaintKind kind = ComplaintKind::syntax;
    std::string message;
    std::string path;  // "mail.port", "members[2]", "choices.5"; empty at the top
    std::size_t line = 1;
    std::size_t column = 0;

    // "{path}: {message} at line {line} column {column}", without the path at the top.
    std::string text() const;
};

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    // Skips blanks, tabs, line feeds and carriage returns.
    void skip_blanks();
    bool at_end() const { return at_ >= text_.size(); }
    // The next byte, or '\0' at the end.
    char peek() const { return at_end() ? '\0' : text_[at_]; }
    void advance() { ++at_; }

    // Records the complaint (the first one only) and gives false. `at_peek` places it on the byte
    // the reader looked at rather than the last one it read.
    bool fail(ComplaintKind kind, std::string message, bool at_peek = false);
    // The complaint for the byte ahead as a value's start, the end included.
    bool fail_value_start();
    const std::optional<Complaint>& complaint() const { return complaint_; }
    // The first text read that holds a line break or another control character, with the
    // sentence that names its path; none when every text may be stored.
    const std::optional<Complaint>& unstorable() const { return unstorable_; }
    // Whether the texts read from now on are judged for what no stored text holds.
    void judge_texts(bool judge) { judge_texts_ = judge; }

    // The path of the value being read, for complaints.
    void enter_field(std::string_view name);
    void enter_index(std::size_t index);
    void leave() { path_.pop_back(); }

    // `null` ahead (after blanks): reads it and gives true. Anything else is left unread.
    bool take_null(bool& was_null);
    // A string ahead (the reader stands on its quote): its decoded text.
    bool read_string(std::string& out);
    // The value ahead when it is not of the expected type: "invalid type: {found}, expected {expected}".
    bool invalid_type(std::string_view expected);

    bool read_text(std::string& out);
    bool read_boolean(bool& out);
    // An integer within [min, max]; `word` names the width ("u16") in the complaints.
    bool read_integer(std::int64_t min, std::uint64_t max, std::string_view word, std::int64_t& signed_out,
                      std::uint64_t& unsigned_out);
    // Reads and drops any well-formed value.
    bool skip_value();

private:
    struct Number {
        std::string text;
        bool integral = true;
    };
    bool read_number(Number& out);
    bool read_literal(std::string_view word);
    bool read_hex4(std::uint32_t& out);
    // What the value ahead is, as the complaints tell it; scalars are read, containers are not.
    bool describe_found(std::string& found);
    bool skip_value(std::size_t depth);

    struct PathPiece {
        std::string text;
        bool index = false;
    };

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<PathPiece> path_;
    std::optional<Complaint> complaint_;
    std::optional<Complaint> unstorable_;
    bool judge_texts_ = true;

    // The path of the value being read, as the complaints name it.
    std::string path_text() const;
    // Notes a text read at the current path that no stored text holds.
    void note_unstorable(std::string_view text);
};

// A list of items in brackets: `each(index)` reads one item at the cursor. Complaints as JSON's
// own for a list that is not closed or not separated.
template <class Each>
bool read_list_items(JsonCursor& cursor, Each each) {
    cursor.advance();  // "["
    cursor.skip_blanks();
    if (cursor.peek() == ']') {
        cursor.advance();
        return true;
    }
    for (std::size_t index = 0;; ++index) {
        if (!each(index)) return false;
        cursor.skip_blanks();
        if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing a list");
        if (cursor.peek() == ']') {
            cursor.advance();
            return true;
        }
        if (cursor.peek() != ',') return cursor.fail(ComplaintKind::syntax, "expected `,` or `]`", true);
        cursor.advance();
        cursor.skip_blanks();
        if (cursor.peek() == ']') return cursor.fail(ComplaintKind::syntax, "trailing comma", true);
    }
}

// An object's members in braces: `each(key)` reads the member's value at the cursor, past its colon.
template <class Each>
bool read_object_members(JsonCursor& cursor, Each each) {
    cursor.advance();  // "{"
    cursor.skip_blanks();
    if (cursor.peek() == '}') {
        cursor.advance();
        return true;
    }
    for (;;) {
        if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing an object");
        if (cursor.peek() != '"') return cursor.fail(ComplaintKind::syntax, "key must be a string", true);
        std::string key;
        if (!cursor.read_string(key)) return false;
        cursor.skip_blanks();
        if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing an object");
        if (cursor.peek() != ':') return cursor.fail(ComplaintKind::syntax, "expected `:`", true);
        cursor.advance();
        if (!each(key)) return false;
        cursor.skip_blanks();
        if (cursor.at_end()) return cursor.fail(ComplaintKind::syntax, "EOF while parsing an object");
        if (cursor.peek() == '}') {
            cursor.advance();
            return true;
        }
        if (cursor.peek() != ',') return cursor.fail(ComplaintKind::syntax, "expected `,` or `}`", true);
        cursor.advance();
        cursor.skip_blanks();
        if (cursor.peek() == '}') return cursor.fail(ComplaintKind::syntax, "trailing comma", true);
    }
}

}  // namespace quolix::api
