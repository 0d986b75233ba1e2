#include "core/pg_array.hpp"

#include <pqxx/pqxx>

namespace quolix {

std::string text_array_literal(const std::vector<std::string>& texts) {
    std::string literal = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) literal += ',';
        literal += '"';
        for (char c : texts[i]) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    literal += '}';
    return literal;
}

std::vector<std::string> parse_text_array(std::string_view literal) {
    std::vector<std::string> texts;
    if (literal.size() < 2 || literal.front() != '{' || literal.back() != '}') return texts;
    const std::string_view body = literal.substr(1, literal.size() - 2);
    std::size_t at = 0;
    while (at < body.size()) {
        std::string element;
        const bool quoted = body[at] == '"';
        if (quoted) {
            // A quoted element ends at its unescaped quote; a backslash takes the next byte as it is.
            for (++at; at < body.size() && body[at] != '"'; ++at) {
                if (body[at] == '\\' && at + 1 < body.size()) ++at;
                element += body[at];
            }
            ++at;
        } else {
            auto comma = body.find(',', at);
            if (comma == std::string_view::npos) comma = body.size();
            element = body.substr(at, comma - at);
            at = comma;
        }
        if (quoted || element != "NULL") texts.push_back(std::move(element));
        ++at;  // past the comma
    }
    return texts;
}

std::vector<std::string> read_text_array(const pqxx::field& field) {
    if (field.is_null()) return {};
    return parse_text_array(std::string_view(field.c_str(), field.size()));
}

}  // namespace quolix
