#pragma once
// One area written from a snapshot made in memory and read back, for the tests of the areas'
// sections, with how often the sentence of the last action stands in it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screens/build_screen.hpp"
#include "support/widget_text_check.hpp"

namespace quolix::testing {

inline WidgetTextReading read_area(const ScreenInput& input, AreaKind area, const FormValues& form = {},
                                   const std::optional<std::string>& said = std::nullopt,
                                   Language language = Language::english) {
    const ScreenAnswer answer = render_admin_area(input, Area::of(area), said, form, language);
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return reading;
}

// How many notes anywhere carry the sentence.
inline int notes_saying(const WidgetTextReading& reading, const std::string& said) {
    int count = 0;
    for (const auto* note : find_widgets(reading, "Note")) count += note->text_of("text") == said ? 1 : 0;
    return count;
}

}  // namespace quolix::testing
