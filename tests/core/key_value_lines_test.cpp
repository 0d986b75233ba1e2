#include "core/key_value_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quolix {
namespace {

using Pairs = std::vector<KeyValue>;

Pairs read_all(std::string_view text) {
    Pairs pairs;
    KeyValueLines reader = read_key_value_lines(text);
    while (auto pair = reader.next()) pairs.push_back(std::move(*pair));
    EXPECT_EQ(reader.next(), std::nullopt) << "the end stays the end";
    return pairs;
}

TEST(KeyValueLines, ReadsPairsLineByLine) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::string_view text;
        Pairs want;
    } cases[] = {
        {"empty text", "", {}},
        {"only line feeds", "\n\n\n", {}},
        {"line feeds alone", "a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"a carriage return before the first line feed", "a=1\r\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"no line feed at the end", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"a last carriage return without a line feed stays", "a=1\nb=2\r", {{"a", "1"}, {"b", "2\r"}}},
        {"a carriage return inside a line stays", "a=x\ry\n", {{"a", "x\ry"}}},
        {"blanks around the key go, around the value stay", " name = two words \n", {{"name", " two words "}}},
        {"Unicode white space around the key goes", "\xc2\xa0\tname\xe3\x80\x80=v", {{"name", "v"}}},
        {"cut at the first equals sign", "a=b=c", {{"a", "b=c"}}},
        {"a line that begins with it gives an empty key", "=v", {{"", "v"}}},
        {"a line that ends with it gives an empty value", "k=", {{"k", ""}}},
        {"blanks and one equals sign", "  =  ", {{"", "  "}}},
        {"a line without one is skipped", "a=1\nno pair here\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"the same key twice gives both, in order", "k=1\nk=2\n", {{"k", "1"}, {"k", "2"}}},
        {"a NUL stays in the value", "k=a\0b"sv, {{"k", std::string("a\0b", 3)}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.text), c.want) << c.name;
}

TEST(KeyValueLines, HandsOutOnePairAtATime) {
    std::string text = "a=1\nb=2\n";
    KeyValueLines reader(text);
    auto first = reader.next();
    ASSERT_TRUE(first);
    // The pairs own their texts: what was handed out does not follow the input.
    text[2] = 'x';
    EXPECT_EQ(*first, (KeyValue{"a", "1"}));
    EXPECT_EQ(reader.next(), (KeyValue{"b", "2"}));
    EXPECT_EQ(reader.next(), std::nullopt);
}

}  // namespace
}  // namespace quolix
