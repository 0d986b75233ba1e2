/*
 * Checks make_slug with a table of texts and their slugs, then by feeding its results back in.
 * ASCII letters come out in lower case, digits stay, and whatever lies between them shrinks to one
 * dash, with none at the ends. A text without letters or digits gives an empty slug.
 */
#include "core/slug.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(Slug, KeepsAsciiLettersAndDigitsWithSingleDashesBetween) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"blanks, capitals and brackets", "  Main Trunk (SIP) ", "main-trunk-sip"},
        {"a slug stays as it is", "provider-1", "provider-1"},
        {"a blank becomes a dash", "Provider 1", "provider-1"},
        {"a run of separators is one dash", "a -_.  b", "a-b"},
        {"letters beyond ASCII separate", "Bürö", "b-r"},
        {"sharp s separates too", "Straße", "stra-e"},
        {"only separators", "--", ""},
        {"empty", "", ""},
        {"no dash at either end", "(sip) trunk!", "sip-trunk"},
        {"Unicode white space at the ends writes nothing", "\u00a0\u3000sip\u2003", "sip"},
        {"digits alone", "0301", "0301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_slug(c.text), c.want) << c.name;
    }
}

// A slug must pass through unchanged, or a stored one would differ after a second pass: "A.B.C"
// gives "a-b-c", which gives itself.
TEST(Slug, IsItsOwnSlug) {
    for (std::string_view text : {"  Main Trunk (SIP) ", "Bürö", "x--y", "A.B.C", "a\tb"}) {
        auto slug = make_slug(text);
        EXPECT_EQ(make_slug(slug), slug) << text;
    }
}

}  // namespace
}  // namespace quolix
