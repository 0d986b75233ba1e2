#pragma once
// SQL text cut into statements as psql cuts it when it reads a file: tokens as PostgreSQL's own
// lexer makes them (comments nested, strings in single quotes, E'' strings with their
// backslashes, names in double quotes, dollar quoting, `$` inside a name), a statement ended by a
// semicolon outside parentheses, and the lines after a COPY … FROM stdin read as data up to the
// line "\.". What psql would do itself instead of handing SQL to the server (a backslash command,
// a :variable put in, a semicolon it would not cut at) is not followed: the statement is marked
// with it and the reading stops. standard_conforming_strings is taken to be on, as every dump sets
// it. Text is taken in pieces of any size.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

struct SqlToken {
    enum class Kind { word, quoted_name, string, number, symbol };
    Kind kind = Kind::symbol;
    std::string text;      // a word lower-cased; a quoted name's or a string's value; a symbol as written
    bool prefixed = false;  // a string written E'…', B'…', X'…' or N'…'
};

struct SqlStatement {
    std::vector<SqlToken> tokens;        // none for an empty statement
    std::string text;                    // as written, from its first token to its semicolon
    std::size_t line = 0;                // the line (from 1) its first token stands on
    std::optional<std::string> trouble;  // what psql would do with it besides handing it over
};

class SqlStatements {
public:
    // `take` is handed each statement as it ends; it answers false to stop the reading.
    explicit SqlStatements(std::function<bool(SqlStatement)> take);

    // Reads the next piece of the text.
    void feed(std::string_view piece);
    // The end of the text: a statement left without its semicolon is handed over, as psql sends
    // it at the end of its input, marked when it ends inside a string, a comment or COPY data.
    void finish();

    // A statement longer than this is handed over with a trouble, and the reading stops.
    static constexpr std::size_t statement_limit = std::size_t{1} << 20;

private:
    void read_line(std::string_view line);
    void read_sql(std::string_view line);
    void end_token();
    void add_token(SqlToken token);
    void hand_over(std::optional<std::string> trouble = {});

    std::function<bool(SqlStatement)> take_;
    std::string pending_;  // the unfinished last line of what was fed
    bool stopped_ = false;
    bool copy_data_ = false;
    std::size_t line_ = 0;
    SqlStatement current_;
    SqlStatement copy_;  // the last COPY … FROM stdin, whose data is being read
    std::size_t depth_ = 0;          // open parentheses
    std::size_t comment_depth_ = 0;  // open block comments
    // Inside a quoted token: '\'' (a string), '"' (a name) or '$' (dollar quoted, tag_ its tag).
    char quote_ = 0;
    std::string tag_;
    bool escapes_ = false;    // the string being read is an E'' string, whose backslashes escape
    bool backslash_ = false;  // the last character of it was an unescaped backslash
    std::optional<SqlToken> token_;  // the word, number or quoted token being read
    std::vector<std::string> opening_words_;  // the statement's first four words, as psql keeps them
};

}  // namespace quolix
