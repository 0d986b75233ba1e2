#include "backup/dump_statements.hpp"

#include <functional>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "core/migrations.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

using Kind = SqlToken::Kind;
using Tokens = std::span<const SqlToken>;

// The settings a dump begins with, each with the one value pg_dump gives it. Another value of
// one of them would change how the rest is read (standard_conforming_strings, client_encoding) or
// what it may do.
const std::map<std::string, std::string, std::less<>> dump_settings = {
    {"statement_timeout", "0"},
    {"lock_timeout", "0"},
    {"idle_in_transaction_session_timeout", "0"},
    {"transaction_timeout", "0"},
    {"client_encoding", "UTF8"},
    {"standard_conforming_strings", "on"},
    {"check_function_bodies", "false"},
    {"xmloption", "content"},
    {"client_min_messages", "warning"},
    {"row_security", "off"},
    {"default_tablespace", ""},
    {"default_table_access_method", "heap"},
    {"default_with_oids", "false"},
};

// What may stand before a parenthesis in a table, view, index, constraint or trigger of the dump:
// the words of SQL that take one, the types with a length, the index methods, and the functions of
// PostgreSQL's own that only compute a value. Anything else (set_config, pg_read_file, lo_import,
// pg_terminate_backend, dblink, …) is refused; the schema's own functions are called as public.name.
const std::set<std::string, std::less<>> plain_calls = {
    // words of SQL
    "all", "and", "any", "array", "as", "between", "by", "case", "cast", "check", "coalesce", "default",
    "distinct", "else", "except", "exclude", "exists", "extract", "filter", "foreign", "from", "greatest",
    "group", "having", "ilike", "in", "include", "intersect", "into", "is", "join", "key", "lateral", "least",
    "like", "limit", "not", "null", "nullif", "nulls", "offset", "on", "or", "order", "over", "overlay",
    "partition", "position", "primary", "references", "returns", "row", "select", "similar", "some",
    "substring", "table", "then", "trim", "union", "unique", "using", "values", "when", "where", "with",
    "within",
    // types with a length or precision
    "bit", "char", "character", "decimal", "float", "interval", "numeric", "time", "timestamp", "varchar",
    "varying",
    // index methods
    "brin", "btree", "gin", "gist", "hash", "spgist",
    // functions that compute a value
    "abs", "age", "array_agg", "array_append", "array_length", "array_position", "array_remove",
    "array_to_string", "avg", "bool_and", "bool_or", "btrim", "cardinality", "ceil", "ceiling", "char_length",
    "clock_timestamp", "concat", "concat_ws", "count", "date_part", "date_trunc", "every", "floor", "format",
    "initcap", "json_agg", "json_build_object", "jsonb_agg", "jsonb_build_object", "left", "length", "lower",
    "lpad", "ltrim", "max", "md5", "min", "mod", "nextval", "now", "octet_length", "regexp_match",
    "regexp_replace", "replace", "reverse", "right", "round", "row_number", "rpad", "rtrim", "split_part",
    "starts_with", "statement_timestamp", "string_agg", "string_to_array", "strpos", "substr", "sum",
    "timezone", "to_char", "to_date", "to_json", "to_jsonb", "to_timestamp", "transaction_timestamp", "unnest",
    "upper",
};

bool is_word(const SqlToken& token, std::string_view word) { return token.kind == Kind::word && token.text == word; }
bool is_symbol(const SqlToken& token, std::string_view symbol) {
    return token.kind == Kind::symbol && token.text == symbol;
}
bool is_name(const SqlToken& token) { return token.kind == Kind::word || token.kind == Kind::quoted_name; }
bool names(const SqlToken& token, std::string_view name) { return is_name(token) && token.text == name; }

// Reads a statement's tokens from the front.
class Cursor {
public:
    explicit Cursor(Tokens tokens) : tokens_(tokens) {}

    bool at_end() const { return at_ == tokens_.size(); }
    std::size_t position() const { return at_; }
    Tokens rest() const { return tokens_.subspan(at_); }
    const SqlToken* peek() const { return at_end() ? nullptr : &tokens_[at_]; }
    void skip() { ++at_; }

    bool word(std::string_view word) { return take_if([&](const SqlToken& t) { return is_word(t, word); }); }
    bool symbol(std::string_view symbol) { return take_if([&](const SqlToken& t) { return is_symbol(t, symbol); }); }
    bool words(std::initializer_list<std::string_view> list) {
        const std::size_t start = at_;
        for (std::string_view w : list) {
            if (!word(w)) {
                at_ = start;
                return false;
            }
        }
        return true;
    }
    // A name, plain or quoted; its text when there is one.
    std::optional<std::string> name() {
        if (at_end() || !is_name(tokens_[at_])) return std::nullopt;
        return tokens_[at_++].text;
    }
    // public.name; the name when it is one.
    std::optional<std::string> public_name() {
        const std::size_t start = at_;
        if (auto schema = name(); schema && *schema == "public" && symbol(".")) {
            if (auto object = name()) return object;
        }
        at_ = start;
        return std::nullopt;
    }
    std::optional<std::string> string() {
        if (at_end() || tokens_[at_].kind != Kind::string) return std::nullopt;
        return tokens_[at_++].text;
    }
    // Passes over a parenthesised list from its "(" to its matching ")".
    bool group() {
        if (!symbol("(")) return false;
        for (std::size_t depth = 1; !at_end(); ++at_) {
            if (is_symbol(tokens_[at_], "(")) ++depth;
            if (is_symbol(tokens_[at_], ")") && --depth == 0) {
                ++at_;
                return true;
            }
        }
        return false;
    }

private:
    template <class Test>
    bool take_if(Test test) {
        if (at_end() || !test(tokens_[at_])) return false;
        ++at_;
        return true;
    }

    Tokens tokens_;
    std::size_t at_ = 0;
};

// The bodies the migrations give each function, by its name: a dump holds one of them as the
// migrations wrote it.
using FunctionBodies = std::map<std::string, std::set<std::string>, std::less<>>;

// The name and body of a CREATE [OR REPLACE] FUNCTION.
std::optional<std::pair<std::string, std::string>> function_definition(Tokens tokens) {
    Cursor cursor(tokens);
    if (!cursor.words({"create", "function"}) && !cursor.words({"create", "or", "replace", "function"})) {
        return std::nullopt;
    }
    auto name = cursor.name();
    if (!name) return std::nullopt;
    if (cursor.symbol(".")) name = cursor.name();
    if (!name || !cursor.group()) return std::nullopt;
    const Tokens rest = cursor.rest();
    for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
        if (is_word(rest[i], "as") && rest[i + 1].kind == Kind::string) return std::pair{*name, rest[i + 1].text};
    }
    return std::nullopt;
}

// Hands every statement of every migration to `take`, in the order they are applied.
void each_migration_statement(const std::function<void(const SqlStatement&)>& take) {
    for (const Migration& migration : migration_list()) {
        SqlStatements statements([&take](SqlStatement statement) {
            take(statement);
            return true;
        });
        statements.feed(migration.sql);
        statements.feed("\n");
        statements.finish();
    }
}

const FunctionBodies& migration_function_bodies() {
    static const FunctionBodies bodies = [] {
        FunctionBodies found;
        each_migration_statement([&found](const SqlStatement& statement) {
            if (auto definition = function_definition(statement.tokens)) {
                found[definition->first].insert(definition->second);
            }
        });
        return found;
    }();
    return bodies;
}

// A statement as one text of its tokens' kinds and texts, with every "public." taken out and "OR
// REPLACE" after CREATE: the form in which the statement of a migration and the one pg_dump
// writes for the object it made are the same text.
std::string canonical(Tokens tokens) {
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i + 1 < tokens.size() && names(tokens[i], "public") && is_symbol(tokens[i + 1], ".")) {
            ++i;
            continue;
        }
        if (i == 1 && i + 1 < tokens.size() && is_word(tokens[0], "create") && is_word(tokens[1], "or") &&
            is_word(tokens[2], "replace")) {
            ++i;
            continue;
        }
        text += static_cast<char>('0' + static_cast<int>(tokens[i].kind));
        text += tokens[i].text;
        text += '\x1f';
    }
    return text;
}

// The triggers the migrations make, each as the whole of its statement: its name, its table, its
// moment and events, and the function it runs, together.
const std::set<std::string, std::less<>>& migration_triggers() {
    static const std::set<std::string, std::less<>> triggers = [] {
        std::set<std::string, std::less<>> found;
        each_migration_statement([&found](const SqlStatement& statement) {
            Cursor cursor(statement.tokens);
            if (cursor.words({"create", "trigger"}) || cursor.words({"create", "or", "replace", "trigger"})) {
                found.insert(canonical(statement.tokens));
            }
        });
        return found;
    }();
    return triggers;
}

// Every call in the tokens is of a plain function or one of schema public, every table a
// reference names is in schema public, and every operator named by schema is PostgreSQL's own.
bool calls_are_plain(Tokens tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& token = tokens[i];
        if (is_word(token, "references") && !(i + 2 < tokens.size() && names(tokens[i + 1], "public") &&
                                               is_symbol(tokens[i + 2], "."))) {
            return false;
        }
        if (is_word(token, "operator") && i + 2 < tokens.size() && is_symbol(tokens[i + 1], "(") &&
            !names(tokens[i + 2], "pg_catalog")) {
            return false;
        }
        if (!is_name(token) || i + 1 >= tokens.size() || !is_symbol(tokens[i + 1], "(")) continue;
        const bool qualified = i >= 2 && is_symbol(tokens[i - 1], ".") && is_name(tokens[i - 2]);
        if (!qualified) {
            if (!plain_calls.contains(token.text)) return false;
            continue;
        }
        if (i >= 4 && is_symbol(tokens[i - 3], ".")) return false;
        const std::string& schema = tokens[i - 2].text;
        if (schema == "public") continue;
        if (schema != "pg_catalog" || !plain_calls.contains(token.text)) return false;
    }
    return true;
}

// Whether a comma stands outside every parenthesis: a second action of an ALTER TABLE.
bool has_outer_comma(Tokens tokens) {
    std::size_t depth = 0;
    for (const SqlToken& token : tokens) {
        if (is_symbol(token, "(")) ++depth;
        if (is_symbol(token, ")") && depth > 0) --depth;
        if (depth == 0 && is_symbol(token, ",")) return true;
    }
    return false;
}

// SET name = value, with the value a dump gives that setting.
bool is_setting(Tokens tokens) {
    if (tokens.size() != 3 || !is_name(tokens[0]) || !(is_symbol(tokens[1], "=") || is_word(tokens[1], "to"))) {
        return false;
    }
    const SqlToken& value = tokens[2];
    if (value.kind == Kind::symbol || value.kind == Kind::quoted_name || value.prefixed) return false;
    const auto wanted = dump_settings.find(tokens[0].text);
    return wanted != dump_settings.end() && wanted->second == value.text;
}

// SELECT pg_catalog.set_config('search_path', '', false) or pg_catalog.setval('public.…', n, b).
bool is_dump_select(Tokens tokens) {
    if (tokens.size() != 10 || !names(tokens[0], "pg_catalog") || !is_symbol(tokens[1], ".") ||
        !is_symbol(tokens[3], "(") || !is_symbol(tokens[5], ",") || !is_symbol(tokens[7], ",") ||
        !is_symbol(tokens[9], ")") || tokens[4].kind != Kind::string || tokens[4].prefixed) {
        return false;
    }
    const bool flag = is_word(tokens[8], "true") || is_word(tokens[8], "false");
    if (is_word(tokens[2], "set_config")) {
        return tokens[4].text == "search_path" && tokens[6].kind == Kind::string && !tokens[6].prefixed &&
               tokens[6].text.empty() && is_word(tokens[8], "false");
    }
    if (is_word(tokens[2], "setval")) {
        const std::string& sequence = tokens[4].text;
        return starts_with(sequence, "public.") && sequence.find('.', 7) == std::string::npos &&
               tokens[6].kind == Kind::number && flag;
    }
    return false;
}

bool is_dump_function(Cursor cursor, Tokens tokens) {
    if (!cursor.public_name() || !cursor.group()) return false;
    bool plain_language = false;
    for (Tokens header = cursor.rest(); const SqlToken& token : header) {
        if (is_word(token, "security") || is_word(token, "set") || is_word(token, "support") ||
            is_word(token, "transform") || is_word(token, "begin")) {
            return false;
        }
    }
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (is_word(tokens[i], "language")) {
            if (!names(tokens[i + 1], "sql") && !names(tokens[i + 1], "plpgsql")) return false;
            plain_language = true;
        }
    }
    // The body is the last token, after AS: a second string would name a library's symbol.
    if (tokens.size() < 2 || tokens.back().kind != Kind::string || !is_word(tokens[tokens.size() - 2], "as")) {
        return false;
    }
    auto definition = function_definition(tokens);
    if (!plain_language || !definition) return false;
    const FunctionBodies& bodies = migration_function_bodies();
    const auto known = bodies.find(definition->first);
    return known != bodies.end() && known->second.contains(definition->second);
}

// A trigger only as a migration makes it: what a trigger does lies in which function it runs on
// which table at which moment, and a function of the schema that is harmless where its migration
// puts it deletes nothing before a delete on another table.
bool is_dump_trigger(Tokens tokens) { return migration_triggers().contains(canonical(tokens)); }

bool is_dump_create(Cursor cursor, Tokens tokens) {
    if (cursor.word("function")) return is_dump_function(cursor, tokens);
    if (cursor.word("table")) {
        return cursor.public_name() && cursor.group() && cursor.at_end() && calls_are_plain(tokens);
    }
    if (cursor.word("view")) return cursor.public_name() && cursor.word("as") && calls_are_plain(tokens);
    if (cursor.word("sequence")) {
        if (!cursor.public_name()) return false;
        for (const SqlToken& token : cursor.rest()) {
            if (is_word(token, "owned") || !(token.kind == Kind::word || token.kind == Kind::number ||
                                             is_symbol(token, "-"))) {
                return false;
            }
        }
        return true;
    }
    if (cursor.word("trigger")) return is_dump_trigger(tokens);
    cursor.word("unique");
    if (cursor.word("index")) {
        if (!cursor.name() || !cursor.word("on")) return false;
        cursor.word("only");
        if (!cursor.public_name() || !cursor.word("using") || !cursor.name() || !cursor.group()) return false;
        for (const SqlToken& token : cursor.rest()) {
            if (is_word(token, "tablespace")) return false;
        }
        return calls_are_plain(tokens);
    }
    return false;
}

bool is_dump_alter(Cursor cursor, Tokens tokens) {
    if (cursor.word("sequence")) {
        return cursor.public_name() && cursor.words({"owned", "by"}) && cursor.public_name() && cursor.symbol(".") &&
               cursor.name() && cursor.at_end();
    }
    if (!cursor.word("table")) return false;
    cursor.word("only");
    if (!cursor.public_name() || has_outer_comma(cursor.rest())) return false;
    if (cursor.words({"add", "constraint"})) return cursor.name() && calls_are_plain(tokens);
    if (!cursor.words({"alter", "column"}) || !cursor.name()) return false;
    if (!cursor.words({"set", "default"}) && !cursor.words({"add", "generated"})) return false;
    return calls_are_plain(tokens);
}

bool is_dump_comment(Cursor cursor) {
    if (!cursor.word("on")) return false;
    // A dump of a schema public made again (as a restore makes it) clears its comment.
    if (cursor.word("schema")) {
        const auto schema = cursor.name();
        return schema == "public" && cursor.word("is") && cursor.string() && cursor.at_end();
    }
    if (cursor.word("constraint") || cursor.word("trigger")) {
        if (!cursor.name() || !cursor.word("on")) return false;
        cursor.word("domain");
        if (!cursor.public_name()) return false;
    } else {
        const bool kind = cursor.word("column") || cursor.word("table") || cursor.word("view") ||
                          cursor.word("sequence") || cursor.word("index") || cursor.word("function") ||
                          cursor.word("type");
        if (!kind || !cursor.public_name()) return false;
        if (cursor.symbol(".") && !cursor.name()) return false;
        // A function's arguments: types only.
        if (cursor.peek() && is_symbol(*cursor.peek(), "(")) {
            Tokens arguments = cursor.rest();
            if (!cursor.group()) return false;
            for (const SqlToken& token : arguments.subspan(0, arguments.size() - cursor.rest().size())) {
                if (token.kind == Kind::string) return false;
            }
        }
    }
    return cursor.word("is") && (cursor.string() || cursor.word("null")) && cursor.at_end();
}

bool is_dump_copy(Cursor cursor) {
    if (!cursor.public_name()) return false;
    if (cursor.symbol("(")) {
        do {
            if (!cursor.name()) return false;
        } while (cursor.symbol(","));
        if (!cursor.symbol(")")) return false;
    }
    return cursor.word("from") && cursor.word("stdin") && cursor.at_end();
}

}  // namespace

bool is_dump_statement(const SqlStatement& statement) {
    if (statement.trouble) return false;
    const Tokens tokens = statement.tokens;
    if (tokens.empty()) return true;
    Cursor cursor(tokens);
    if (cursor.word("set")) return is_setting(cursor.rest());
    if (cursor.word("select")) return is_dump_select(cursor.rest());
    if (cursor.word("create")) return is_dump_create(cursor, tokens);
    if (cursor.word("alter")) return is_dump_alter(cursor, tokens);
    if (cursor.word("comment")) return is_dump_comment(cursor);
    if (cursor.word("copy")) return is_dump_copy(cursor);
    return false;
}

DumpCheck::DumpCheck()
    : statements_([this](SqlStatement statement) {
          if (is_dump_statement(statement)) return true;
          refused_ = RefusedStatement{.line = statement.line, .text = std::move(statement.text)};
          return false;
      }) {}

void DumpCheck::feed(std::string_view piece) {
    if (!refused_) statements_.feed(piece);
}

std::optional<RefusedStatement> DumpCheck::finish() {
    if (!refused_) statements_.finish();
    return refused_;
}

}  // namespace quolix
