#pragma once
// A reader and checker of screen texts for the tests, written from the Remote Flutter Widgets
// text library grammar and the screens' own dialect of it, not from the widget writers: a
// tokenizer and recursive-descent parser of the part of the grammar a screen may use, then the
// dialect on top (the exact frame, one widget per line, indentation by kind, the widgets and
// their arguments in order, only \" and \\ escapes, "open" events with exactly `area`, charts
// with three series as long as their labels). Every screen test runs its output through it.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quolix::testing {

struct WidgetTextProblem {
    std::size_t line = 0;
    std::size_t column = 0;  // in characters, from 1
    std::string what;
};

struct RfwMember;

// One value of the text as read: a text, a number, a boolean, a list, a map, a widget (a
// constructor call with its arguments) or an event (its name and fields).
struct RfwValue {
    enum class Kind { text, integer, decimal, boolean, list, map, call, event };
    Kind kind = Kind::text;
    // A text's value with its escapes read; a widget's name; an event's name; a number as written.
    std::string text;
    bool flag = false;
    std::vector<RfwValue> items;     // a list's items
    std::vector<RfwMember> members;  // a map's members, a widget's arguments, an event's fields
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t first_token = 0;
    std::size_t last_token = 0;

    // The member of that name, or none.
    const RfwValue* member(std::string_view key) const;
    // The text of that member; "(absent)" when there is none, "(not a text)" when it is another value.
    std::string text_of(std::string_view key) const;
    // A container's widgets; empty for a leaf.
    const std::vector<RfwValue>& children() const;
};

struct RfwMember {
    std::string key;
    bool quoted = false;
    RfwValue value;
    std::size_t line = 0;
    std::size_t column = 0;
};

struct WidgetTextReading {
    std::vector<WidgetTextProblem> problems;
    // The root Column's children as read (what could be read when there are problems).
    std::vector<RfwValue> widgets;

    bool ok() const { return problems.empty(); }
    // Every problem as "line L, column C: what", one a line.
    std::string describe() const;
};

WidgetTextReading read_widget_text(std::string_view text);

// Every widget of that name at any depth, in the order of the text. The pointers point into
// `reading`, so a reading that is about to go away is refused.
std::vector<const RfwValue*> find_widgets(const WidgetTextReading& reading, std::string_view name);
std::vector<const RfwValue*> find_widgets(const WidgetTextReading&& reading, std::string_view name) = delete;

// The library frame around a body of widget lines, as the format fixes it.
std::string in_root(std::string_view body);

// Success, or the problems with the text itself.
::testing::AssertionResult widget_text_ok(std::string_view text);
void expect_widget_text_ok(std::string_view text);

// The problems of a surface reply body as sent: its members and their order, "data" empty, the
// widget text well-formed.
std::vector<std::string> check_surface_reply(std::string_view body);
::testing::AssertionResult surface_reply_ok(const nlohmann::json& reply);
void expect_surface_reply_ok(const nlohmann::json& reply);

}  // namespace quolix::testing
