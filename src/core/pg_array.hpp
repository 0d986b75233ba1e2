#pragma once
// A list of texts bound as one PostgreSQL array parameter (never pasted into SQL text).

#include <string>
#include <string_view>
#include <vector>

namespace pqxx {
class field;
}

namespace quolix {

// The texts as an array literal, each element quoted, its quotes and backslashes escaped.
std::string text_array_literal(const std::vector<std::string>& texts);

// The texts of a one-dimensional array as PostgreSQL writes it ("{a,\"b c\",NULL}"), in order;
// a NULL element is left out. Only "," separates elements: a ";" is part of its text.
std::vector<std::string> parse_text_array(std::string_view literal);

// The texts of a text array column, NULL elements left out, read by parse_text_array: the client
// library's own reader takes a ";" for a separator too, so "lunch;break" came back as "lunch".
std::vector<std::string> read_text_array(const pqxx::field& field);

}  // namespace quolix
