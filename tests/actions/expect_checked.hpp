#pragma once
// What the tests of the argument checks expect: a value, or a refusal sentence given as its
// English catalogue text with the values of its placeholders, translated the way the check must.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "actions/checks_text.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/text.hpp"

namespace quolix::testing {

using Values = std::vector<std::pair<std::string, std::string>>;

// The English sentence translated into the language, then each placeholder filled in order.
inline std::string sentence(Language language, std::string_view english, const Values& values = {}) {
    std::string text(translate(language, english));
    for (const auto& [name, value] : values) text = replace_all(std::move(text), "{" + name + "}", value);
    return text;
}

struct Want {
    bool accepted = true;
    std::string value;         // the accepted value, written as text
    std::string english;       // the refusal's catalogue text
    Values values;             // and its placeholders
    bool english_only = false; // a database-failure sentence, never translated
};

inline Want accepts(std::string value = {}) { return Want{.accepted = true, .value = std::move(value)}; }
inline Want refuses(std::string english, Values values = {}) {
    return Want{.accepted = false, .english = std::move(english), .values = std::move(values)};
}

inline std::string shown(const std::string& value) { return value; }
inline std::string shown(std::int32_t value) { return std::to_string(value); }
inline std::string shown(Ok) { return {}; }
inline std::string shown(const StripPrepend& value) { return std::to_string(value.strip) + "|" + value.prepend; }

// Compares a check's answer with what is wanted. A German refusal must come from the catalogue.
template <class T>
void expect_checked(const Result<T>& got, Language language, const Want& want, std::string_view name) {
    if (want.accepted) {
        ASSERT_TRUE(got.ok()) << name << ": refused with " << got.error().text();
        EXPECT_EQ(shown(got.value()), want.value) << name;
        return;
    }
    ASSERT_FALSE(got.ok()) << name << ": accepted " << shown(got.value());
    EXPECT_EQ(got.error().kind(), Error::Kind::sentence) << name;
    if (want.english_only) {
        EXPECT_EQ(got.error().text(), sentence(Language::english, want.english, want.values)) << name;
        return;
    }
    EXPECT_EQ(got.error().text(), sentence(language, want.english, want.values)) << name;
    if (language == Language::german) {
        EXPECT_NE(translate(language, want.english), want.english) << name << ": the catalogue has no German text";
    }
}

}  // namespace quolix::testing
