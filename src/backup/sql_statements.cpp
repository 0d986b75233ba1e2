#include "backup/sql_statements.hpp"

#include <utility>

#include "core/text.hpp"

namespace quolix {
namespace {

bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// What begins a name, continues one, and continues a dollar quote's tag, as PostgreSQL's lexer has them.
bool starts_name(char c) { return is_letter(c) || c == '_' || is_high(c); }
bool continues_name(char c) { return starts_name(c) || is_digit(c) || c == '$'; }
bool continues_tag(char c) { return starts_name(c) || is_digit(c); }
// What psql takes as the name of a variable after a colon.
bool continues_variable(char c) { return starts_name(c) || is_digit(c); }

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!is_space(c)) return false;
    }
    return true;
}

bool is_copy_from_stdin(const std::vector<SqlToken>& tokens) {
    if (tokens.empty() || tokens.front().kind != SqlToken::Kind::word || tokens.front().text != "copy") return false;
    for (const SqlToken& token : tokens) {
        if (token.kind == SqlToken::Kind::word && token.text == "stdin") return true;
    }
    return false;
}

}  // namespace

SqlStatements::SqlStatements(std::function<bool(SqlStatement)> take) : take_(std::move(take)) {}

void SqlStatements::feed(std::string_view piece) {
    if (stopped_) return;
    pending_.append(piece);
    std::size_t start = 0;
    for (std::size_t end; !stopped_ && (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
        read_line(std::string_view(pending_).substr(start, end + 1 - start));
    }
    pending_.erase(0, start);
    if (!stopped_ && pending_.size() > statement_limit) {
        if (copy_data_) {
            // A long line of data: it is no end marker, whatever follows.
            pending_ = "\x01";
        } else {
            hand_over("a line longer than any statement of a dump");
        }
    }
}

void SqlStatements::finish() {
    if (stopped_) return;
    if (!pending_.empty()) read_line(pending_);
    pending_.clear();
    if (stopped_) return;
    if (copy_data_) {
        // The COPY whose data does not end is the statement named.
        current_ = std::move(copy_);
        hand_over("the data of a COPY without its end");
        return;
    }
    if (quote_ != 0 || comment_depth_ > 0) {
        hand_over("a quoted text or a comment without its end");
        return;
    }
    end_token();
    if (current_.line != 0) hand_over();
}

void SqlStatements::read_line(std::string_view line) {
    ++line_;
    // psql reads a line only up to a NUL byte: what stands behind one it never sees, so the rest
    // of its reading would differ from this one.
    if (line.find('\0') != std::string_view::npos) {
        if (current_.line == 0) current_.line = line_;
        current_.text.append(line.substr(0, line.find('\0')));
        hand_over("a NUL byte");
        return;
    }
    if (!copy_data_) {
        read_sql(line);
        return;
    }
    std::string_view bare = line;
    if (ends_with(bare, "\n")) bare.remove_suffix(1);
    if (ends_with(bare, "\r")) bare.remove_suffix(1);
    if (bare == "\\.") copy_data_ = false;
}

void SqlStatements::end_token() {
    if (!token_) return;
    SqlToken token = std::move(*token_);
    token_.reset();
    add_token(std::move(token));
}

void SqlStatements::add_token(SqlToken token) {
    if (token.kind == SqlToken::Kind::word && opening_words_.size() < 4) opening_words_.push_back(token.text);
    // psql does not end a CREATE FUNCTION or PROCEDURE at a semicolon between BEGIN and END.
    if (token.kind == SqlToken::Kind::word && token.text == "begin" && depth_ == 0 && !opening_words_.empty() &&
        opening_words_[0] == "create") {
        const bool or_replace = opening_words_.size() >= 4 && opening_words_[1] == "or" && opening_words_[2] == "replace";
        const std::string& kind = or_replace ? opening_words_[3] : opening_words_.size() >= 2 ? opening_words_[1] : "";
        if (kind == "function" || kind == "procedure") current_.trouble = "a body of BEGIN … END";
    }
    current_.tokens.push_back(std::move(token));
}

void SqlStatements::hand_over(std::optional<std::string> trouble) {
    SqlStatement statement = std::move(current_);
    current_ = SqlStatement{};
    opening_words_.clear();
    depth_ = 0;
    if (trouble && !statement.trouble) statement.trouble = std::move(trouble);
    if (statement.line == 0) statement.line = line_;
    if (statement.trouble) stopped_ = true;
    if (!take_(std::move(statement))) stopped_ = true;
}

void SqlStatements::read_sql(std::string_view line) {
    // Where this line's part of the statement's text begins; npos while no statement is open.
    std::size_t from = current_.line != 0 ? 0 : std::string_view::npos;
    auto open = [&](std::size_t at) {
        if (current_.line != 0) return;
        current_.line = line_;
        from = at;
    };
    auto begin = [&](std::size_t at, SqlToken::Kind kind) {
        open(at);
        token_ = SqlToken{.kind = kind};
    };
    auto symbol = [&](std::size_t at, std::string text) {
        open(at);
        add_token(SqlToken{.kind = SqlToken::Kind::symbol, .text = std::move(text)});
    };
    auto stop = [&](std::size_t at, std::string trouble) {
        open(at);
        current_.text.append(line.substr(from));
        hand_over(std::move(trouble));
    };
    const std::size_t size = line.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = line[i];
        const char next = i + 1 < size ? line[i + 1] : '\0';
        if (comment_depth_ > 0) {
            if (c == '/' && next == '*') {
                ++comment_depth_;
                ++i;
            } else if (c == '*' && next == '/') {
                --comment_depth_;
                ++i;
            }
            continue;
        }
        if (quote_ == '$') {
            if (c == '$' && line.substr(i, tag_.size()) == tag_) {
                i += tag_.size() - 1;
                quote_ = 0;
                end_token();
            } else {
                token_->text += c;
            }
            continue;
        }
        if (quote_ != 0) {
            if (backslash_) {
                backslash_ = false;
                token_->text += c;
            } else if (c == '\\' && escapes_) {
                backslash_ = true;
                token_->text += c;
            } else if (c == quote_ && next == quote_) {
                token_->text += c;
                ++i;
            } else if (c == quote_) {
                quote_ = 0;
                escapes_ = false;
                end_token();
            } else {
                token_->text += c;
            }
            continue;
        }
        if (token_ && token_->kind == SqlToken::Kind::word && continues_name(c)) {
            token_->text += is_high(c) ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (token_ && token_->kind == SqlToken::Kind::number && (continues_name(c) || c == '.')) {
            token_->text += c;
            continue;
        }
        end_token();
        if (is_space(c)) continue;
        if (c == '-' && next == '-') break;
        if (c == '/' && next == '*') {
            comment_depth_ = 1;
            ++i;
            continue;
        }
        const char after = i + 2 < size ? line[i + 2] : '\0';
        if ((c == 'u' || c == 'U') && next == '&' && (after == '\'' || after == '"')) {
            stop(i, "a text with Unicode escapes");
            return;
        }
        if (c == '\'' || c == '"') {
            begin(i, c == '\'' ? SqlToken::Kind::string : SqlToken::Kind::quoted_name);
            quote_ = c;
        } else if (next == '\'' && std::string_view("eEbBxXnN").find(c) != std::string_view::npos) {
            begin(i, SqlToken::Kind::string);
            token_->prefixed = true;
            escapes_ = c == 'e' || c == 'E';
            quote_ = '\'';
            ++i;
        } else if (c == '$') {
            std::size_t end = i + 1;
            if (end < size && starts_name(line[end])) {
                while (end < size && continues_tag(line[end])) ++end;
            }
            if (end >= size || line[end] != '$') {
                stop(i, "a $ that begins no quoted text");
                return;
            }
            begin(i, SqlToken::Kind::string);
            tag_ = std::string(line.substr(i, end + 1 - i));
            quote_ = '$';
            i = end;
        } else if (starts_name(c)) {
            begin(i, SqlToken::Kind::word);
            token_->text += is_high(c) ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (is_digit(c) || (c == '.' && is_digit(next))) {
            begin(i, SqlToken::Kind::number);
            token_->text += c;
        } else if (c == '\\') {
            stop(i, "a command of psql's own");
            return;
        } else if (c == ':') {
            if (next == ':' || next == '=') {
                symbol(i, std::string{c, next});
                ++i;
            } else if (continues_variable(next) || next == '\'' || next == '"') {
                stop(i, "a variable of psql's own");
                return;
            } else {
                symbol(i, ":");
            }
        } else if (c == '(') {
            symbol(i, "(");
            ++depth_;
        } else if (c == ')') {
            if (depth_ == 0) {
                stop(i, "a parenthesis closed that was never opened");
                return;
            }
            symbol(i, ")");
            --depth_;
        } else if (c == ';') {
            if (depth_ > 0) {
                stop(i, "a semicolon inside parentheses");
                return;
            }
            open(i);
            current_.text.append(line.substr(from, i + 1 - from));
            from = std::string_view::npos;
            const bool copy = is_copy_from_stdin(current_.tokens);
            // psql reads a COPY's data from the next line on, and what stands behind it on its own
            // line only after the data: nothing may.
            if (copy && !is_blank(line.substr(i + 1))) current_.trouble = "more behind a COPY on its line";
            if (copy) copy_ = SqlStatement{.text = current_.text, .line = current_.line};
            hand_over();
            if (stopped_) return;
            if (copy) {
                copy_data_ = true;
                return;
            }
        } else {
            symbol(i, std::string(1, c));
        }
    }
    if (from != std::string_view::npos) current_.text.append(line.substr(from));
    if (current_.text.size() > statement_limit) hand_over("a statement longer than any of a dump");
}

}  // namespace quolix
