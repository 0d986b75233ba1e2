#pragma once
// The screen of one thing written from a snapshot made in memory and read back, for the tests of
// each kind's pieces: its facts, the options of a choice and the children of a section.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screens/build_screen.hpp"
#include "support/widget_outline.hpp"
#include "support/widget_text_check.hpp"

namespace quolix::testing {

inline WidgetTextReading read_thing(const ScreenInput& input, ThingKind kind, const std::string& key,
                                    const FormValues& form = {}, Language language = Language::english) {
    const auto answer = render_admin_area(input, Area::of_thing(kind, key), std::nullopt, form, language);
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return reading;
}

// The facts as "legend=value", figures marked with " #".
inline std::vector<std::string> facts_of(const WidgetTextReading& reading) {
    std::vector<std::string> out;
    for (const auto& line : outline_of(reading)) {
        if (line.starts_with("  Fact ")) out.push_back(line.substr(7));
    }
    return out;
}

// The options of the choices of that name as "value=label".
inline std::vector<std::string> options_of(const WidgetTextReading& reading, std::string_view name) {
    std::vector<std::string> out;
    for (const auto* choice : find_widgets(reading, "Choice")) {
        if (choice->text_of("name") != name) continue;
        for (const auto& option : choice->member("options")->items) {
            out.push_back(option.text_of("value") + "=" + option.text_of("label"));
        }
    }
    return out;
}

// The children of the top-level section with that title, as outline lines.
inline std::vector<std::string> section_of(const WidgetTextReading& reading, std::string_view title) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& line : outline_of(reading)) {
        if (!line.starts_with(" ")) inside = line == "Section " + std::string(title);
        else if (inside) out.push_back(line.substr(2));
    }
    return out;
}

// Every `Line` as "title / subtitle [state badge]", then " url=" and its address for a link, else
// " -> " and its tap.
inline std::vector<std::string> lines_of(const WidgetTextReading& reading) {
    std::vector<std::string> out;
    for (const auto* line : find_widgets(reading, "Line")) {
        std::string text = line->text_of("title") + " / " + line->text_of("subtitle");
        if (line->member("state")) text += " [" + line->text_of("state") + " " + line->text_of("badge") + "]";
        if (line->member("url")) text += " url=" + line->text_of("url");
        else text += " -> " + tap_of(*line);
        out.push_back(text);
    }
    return out;
}

}  // namespace quolix::testing
