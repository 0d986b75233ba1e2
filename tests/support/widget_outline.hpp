#pragma once
// A screen read back as an outline: one text per widget, two blanks deeper per container, saying
// what a person sees of it (titles, legends and values, labels and events, field names). Tests
// compare whole sections with it, so a widget out of place or missing shows as one line.

#include <string>
#include <vector>

#include "support/widget_text_check.hpp"

namespace quolix::testing {

inline std::string flag_of(const RfwValue& w, std::string_view key) {
    const RfwValue* value = w.member(key);
    return value && value->flag ? "true" : "false";
}

inline std::string describe_widget(const RfwValue& w) {
    const std::string& kind = w.text;
    if (kind == "Head" || kind == "Section") return kind + " " + w.text_of("title");
    if (kind == "Sheet") return "Sheet " + w.text_of("title") + (flag_of(w, "open") == "true" ? " open" : " closed");
    if (kind == "Facts" || kind == "Rule") return kind;
    if (kind == "Fact") {
        return "Fact " + w.text_of("legend") + "=" + w.text_of("value") + (flag_of(w, "figures") == "true" ? " #" : "");
    }
    if (kind == "Note") return std::string(flag_of(w, "soft") == "true" ? "Note~ " : "Note ") + w.text_of("text");
    if (kind == "Choice" || kind == "Field") {
        std::string out = kind + " " + w.text_of("name");
        if (w.member("value")) out += "=" + w.text_of("value");
        return out;
    }
    if (kind == "Upload") return "Upload " + w.text_of("name") + " [" + w.text_of("accept") + "] " + w.text_of("legend");
    if (kind == "Action") {
        // An action that is a link has an address in place of an event.
        const RfwValue* tap = w.member("onTap");
        std::string out = "Action " + w.text_of("label") + " -> " + (tap ? tap->text : "url " + w.text_of("url"));
        if (w.member("tone")) out += " (" + w.text_of("tone") + ")";
        return out;
    }
    if (kind == "Line") return "Line " + w.text_of("title");
    if (kind == "Table") return "Table of " + std::to_string(w.member("rows")->items.size());
    return kind;
}

inline void outline_into(const std::vector<RfwValue>& widgets, const std::string& indent, std::vector<std::string>& out) {
    for (const RfwValue& w : widgets) {
        out.push_back(indent + describe_widget(w));
        outline_into(w.children(), indent + "  ", out);
    }
}

inline std::vector<std::string> outline_of(const WidgetTextReading& reading) {
    std::vector<std::string> out;
    outline_into(reading.widgets, "", out);
    return out;
}

// A widget's tap as "event field=value ...", "(none)" without one.
inline std::string tap_of(const RfwValue& widget) {
    const RfwValue* tap = widget.member("onTap");
    if (!tap) return "(none)";
    std::string out = tap->text;
    for (const auto& field : tap->members) out += " " + field.key + "=" + field.value.text;
    return out;
}

// The lines of the outline that hold the text.
inline std::vector<std::string> lines_with(const std::vector<std::string>& outline, std::string_view part) {
    std::vector<std::string> found;
    for (const auto& line : outline) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

// The rows of a table: its cells joined by " | ", the tone after " ~ " when it has one.
inline std::vector<std::string> table_rows(const RfwValue& table) {
    std::vector<std::string> rows;
    for (const RfwValue& row : table.member("rows")->items) {
        std::string text;
        for (const RfwValue& cell : row.member("cells")->items) text += (text.empty() ? "" : " | ") + cell.text;
        if (row.member("tone")) text += " ~ " + row.text_of("tone");
        rows.push_back(text);
    }
    return rows;
}

// The columns of a table: label and kind.
inline std::vector<std::string> table_columns(const RfwValue& table) {
    std::vector<std::string> columns;
    for (const RfwValue& column : table.member("columns")->items) {
        columns.push_back(column.text_of("label") + ":" + (column.member("kind") ? column.text_of("kind") : "text"));
    }
    return columns;
}

}  // namespace quolix::testing
