#include "core/json_text.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quolix {
namespace {

// Every value is written byte for byte as the library's own compact dump writes it, texts that are
// not UTF-8 included, whether its members keep their order or are sorted.
TEST(JsonText, WritesWhatTheDumpWrites) {
    const std::string texts[] = {
        "",
        "plain",
        "Müller & Söhne → 😀",
        "quote \" backslash \\ slash /",
        std::string("controls \b\f\n\r\t \x01\x1f\x7f end"),
        std::string("a NUL \0 inside", 14),
        "\xff\xfe broken",
        "cut short \xe2\x82",
        "overlong \xc0\xaf and a lone \x80 byte",
        "surrogate \xed\xa0\x80 half",
    };
    nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
    nlohmann::json sorted = nlohmann::json::object();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    int i = 0;
    for (const std::string& text : texts) {
        const nlohmann::ordered_json value = text;
        EXPECT_EQ(json_text(value), value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << text;
        ordered[text + std::to_string(i)] = text;
        sorted[std::to_string(9 - i) + text] = {{"text", text}, {"n", i}};
        list.push_back(text);
        ++i;
    }
    ordered["numbers"] = {0, -1, 42, 9223372036854775807LL, 18446744073709551615ULL, 0.5, -2.25, 1e300, 3.0};
    ordered["flags"] = {true, false, nullptr};
    ordered["empty"] = {{"object", nlohmann::ordered_json::object()}, {"array", nlohmann::ordered_json::array()}};
    ordered["nested"] = {{"list", list}, {"z", 1}, {"a", 2}};
    EXPECT_EQ(json_text(ordered), ordered.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    EXPECT_EQ(json_text(sorted), sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(json_text(nlohmann::json(7)), "7");
}

// A text written in pieces, cut at its ASCII bytes as the screens' writers cut theirs, gives the
// inside of the string the dump writes for the text with U+FFFD for each byte that is not UTF-8.
TEST(JsonText, PiecesCutAtASCIIBytesWriteTheWholeString) {
    const std::string texts[] = {
        "",
        "plain words only",
        "Müller & Söhne → 😀",
        "quote \" backslash \\ slash /",
        std::string("controls \b\f\n\r\t \x01\x1f\x7f end"),
        std::string("a NUL \0 inside", 14),
        "\xff\xfe broken",
        "cut short \xe2\x82",
        "overlong \xc0\xaf and a lone \x80 byte",
    };
    for (const std::string& text : texts) {
        std::string whole = "\"";
        append_json_string_inside(whole, text);
        whole += '"';
        std::string pieces = "\"";
        std::size_t from = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) continue;
            append_json_string_inside(pieces, std::string_view(text).substr(from, i - from));
            if (i < text.size()) append_json_string_inside(pieces, std::string_view(text).substr(i, 1));
            from = i + 1;
        }
        pieces += '"';
        const std::string want = nlohmann::json(to_text_lossy(text)).dump();
        EXPECT_EQ(whole, want) << text;
        EXPECT_EQ(pieces, want) << text;
    }
}

}  // namespace
}  // namespace quolix
