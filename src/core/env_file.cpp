/*
 * Reads and writes the text of environment files. Reader walks the text one character at a time;
 * its state decides whether a character belongs to a name, a value or a comment, and push turns
 * the collected name and value into an assignment once a line end or the end of the text closes
 * it. The writing side picks the lightest quoting that this same state machine undoes, so a change
 * to the states must be matched in env_file_value_text.
 */
#include "core/env_file.hpp"

#include <optional>

namespace quolix {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || is_line_end(c); }

// Checked with plain ASCII ranges, so the answer does not depend on the locale. A line such as
// "export A=1" sets nothing, because the blank inside its name is refused.
bool is_variable_name(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

// Where the reader stands: the states of systemd's own reader of these files.
enum class At {
    before_name,
    name,
    before_value,
    value,
    value_escape,
    single_quoted,
    double_quoted,
    double_quoted_escape,
    comment,
    comment_escape,
};

// Serves one text only: read moves the result out and does not reset the state, which stopped_open
// then reports on.
class Reader {
public:
    std::vector<EnvAssignment> read(std::string_view text) {
        for (const char c : text) {
            // The character is handled before the counters move on, so at_byte_ is its own offset
            // during step. An assignment closed by a line end therefore ends just before that
            // character.
            step(c);
            if (c == '\n') ++line_;
            ++at_byte_;
        }
        switch (at_) {
        // A last line without a line end still sets its variable, even with a quote left open. A
        // name that has not reached its "=" is dropped.
        case At::before_value:
        case At::value:
        case At::value_escape:
        case At::single_quoted:
        case At::double_quoted:
        case At::double_quoted_escape:
            push();
            break;
        default:
            break;
        }
        return std::move(found_);
    }

    // Whether a line written after the text would be taken into what the text left open: an
    // assignment or a comment not yet closed by a line end, an open quote, a continuation.
    bool stopped_open() const { return at_ != At::before_name; }

private:
    void step(char c) {
        switch (at_) {
        case At::before_name:
            if (c == '#' || c == ';') {
                at_ = At::comment;
            } else if (!is_blank(c)) {
                at_ = At::name;
                // Starting the name with assign also throws away what a line without "=" left
                // behind.
                name_.assign(1, c);
                name_blank_.reset();
                name_line_ = line_;
                name_byte_ = at_byte_;
            }
            return;
        case At::name:
            if (is_line_end(c)) {
                at_ = At::before_name;
            } else if (c == '=') {
                at_ = At::before_value;
                value_.clear();
                value_blank_.reset();
            } else {
                // The blank is tracked before it is appended, so the size noted is the index of
                // the blank itself.
                track_blank(c, name_, name_blank_);
                name_.push_back(c);
            }
            return;
        case At::before_value:
            if (is_line_end(c)) {
                push();
                at_ = At::before_name;
            } else if (c == '\'') {
                at_ = At::single_quoted;
            } else if (c == '"') {
                at_ = At::double_quoted;
            } else if (c == '\\') {
                at_ = At::value_escape;
            } else if (!is_blank(c)) {
                at_ = At::value;
                value_.push_back(c);
            }
            return;
        case At::value:
            if (is_line_end(c)) {
                push();
                at_ = At::before_name;
            } else if (c == '\\') {
                at_ = At::value_escape;
                // A backslash makes the blanks before it part of the value: "a \" followed by a
                // line with "b" gives "a b".
                value_blank_.reset();
            } else {
                track_blank(c, value_, value_blank_);
                value_.push_back(c);
            }
            return;
        case At::value_escape:
            at_ = At::value;
            if (!is_line_end(c)) value_.push_back(c);
            return;
        case At::single_quoted:
            if (c == '\'') {
                // Going back to before_value skips blanks after the closing quote and lets another
                // quoted part follow: 'a' 'b' gives ab.
                at_ = At::before_value;
            } else {
                value_.push_back(c);
            }
            return;
        case At::double_quoted:
            if (c == '"') {
                at_ = At::before_value;
            } else if (c == '\\') {
                at_ = At::double_quoted_escape;
            } else {
                value_.push_back(c);
            }
            return;
        case At::double_quoted_escape:
            at_ = At::double_quoted;
            if (c == '"' || c == '\\' || c == '`' || c == '$') {
                value_.push_back(c);
            } else if (!is_line_end(c)) {
                // The backslash was held back until now; since it escapes nothing here, both
                // characters go into the value.
                value_.push_back('\\');
                value_.push_back(c);
            }
            return;
        case At::comment:
            if (c == '\\') {
                at_ = At::comment_escape;
            } else if (is_line_end(c)) {
                at_ = At::before_name;
            }
            return;
        case At::comment_escape:
            // Whatever follows the backslash is swallowed, so a line end there does not close the
            // comment.
            at_ = At::comment;
            return;
        }
    }

    // Remembers where a run of trailing blanks began, to cut it off when the name or value ends.
    static void track_blank(char c, const std::string& text, std::optional<std::size_t>& blank_from) {
        if (!is_blank(c)) {
            blank_from.reset();
        } else if (!blank_from) {
            // Only the first blank of a run is noted. For "a b" and two more blanks the index is
            // 1, is cleared by the b, then becomes 3, and cutting there leaves "a b".
            blank_from = text.size();
        }
    }

    void push() {
        if (name_blank_) name_.resize(*name_blank_);
        // Only a value that ends unquoted is cut. One that ends after a closing quote is in
        // before_value and keeps the blanks the quotes held.
        if (at_ == At::value && value_blank_) value_.resize(*value_blank_);
        if (is_variable_name(name_)) {
            found_.push_back(
                {.name = name_, .value = value_, .line = name_line_, .begin = name_byte_, .end = at_byte_});
        }
        name_.clear();
        value_.clear();
        name_blank_.reset();
        value_blank_.reset();
    }

    At at_ = At::before_name;
    std::size_t line_ = 1;
    std::size_t name_line_ = 1;
    std::size_t at_byte_ = 0;
    std::size_t name_byte_ = 0;
    std::string name_;
    std::string value_;
    std::optional<std::size_t> name_blank_;
    std::optional<std::size_t> value_blank_;
    std::vector<EnvAssignment> found_;
};

}  // namespace

// Each text needs a fresh Reader, since line, offset and state carry on from the last character.
std::vector<EnvAssignment> parse_env_file(std::string_view text) { return Reader().read(text); }

bool env_file_ends_open(std::string_view text) {
    Reader reader;
    reader.read(text);
    return reader.stopped_open();
}

std::string env_file_value_text(std::string_view value) {
    const bool opens_a_quote = !value.empty() && (value.front() == '\'' || value.front() == '"');
    const bool blank_at_an_end = !value.empty() && (is_blank(value.front()) || is_blank(value.back()));
    // An empty value passes and is written as nothing after the "=". A leading "#" needs no
    // quotes, because comments are recognised only before a name.
    const bool as_it_stands = !opens_a_quote && !blank_at_an_end &&
                              value.find_first_of("\\\n\r") == std::string_view::npos;
    if (as_it_stands) return std::string(value);
    // Single quotes come first because nothing inside them needs escaping, not even a backslash or
    // a line end.
    if (value.find('\'') == std::string_view::npos) return "'" + std::string(value) + "'";
    std::string text = "\"";
    for (const char c : value) {
        // These are the four characters before which the reader drops a backslash. Line ends go in
        // unescaped, as a backslash before one would remove it.
        if (c == '"' || c == '\\' || c == '`' || c == '$') text.push_back('\\');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

std::string env_file_line(std::string_view name, std::string_view value) {
    return std::string(name) + "=" + env_file_value_text(value) + "\n";
}

}  // namespace quolix
