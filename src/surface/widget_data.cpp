#include "surface/widgets.hpp"

#include <fmt/format.h>

#include "surface/table_writer.hpp"
#include "surface/widget_line.hpp"

namespace quolix {
namespace {

// Each item written by `write`, separated by a comma and a blank, between square brackets.
template <typename Items, typename Write>
std::string list_of(const Items& items, Write write) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        out += write(item);
    }
    out += ']';
    return out;
}

// A chart's values are doubles in the widget format: whole numbers followed by ".0".
std::string chart_value(std::int64_t value) { return fmt::format("{}.0", value); }

}  // namespace

std::string write_chart(Language language, ChartBars bars, const std::vector<std::string>& labels,
                        const std::array<ChartSeries, 3>& series) {
    auto one_series = [&](const ChartSeries& s) {
        return "{ \"label\": " + quote_widget_text(translate(language, s.label)) + ", \"tone\": " +
               quote_widget_text(s.tone) + ", \"values\": " + list_of(s.values, chart_value) + " }";
    };
    return WidgetLine(leaf, "Chart")
        .text("kind", "bars")
        .raw("stacked", bars == ChartBars::stacked ? "true" : "false")
        .raw("labels", list_of(labels, quote_widget_text))
        .raw("series", list_of(series, one_series))
        .finish();
}

void write_table(ScreenText& out, Language language, const std::vector<TableColumn>& columns,
                 const std::vector<TableRow>& rows) {
    TableWriter table(out, language, columns);
    for (const TableRow& r : rows) table.row(r.cells, r.tone, r.area, r.url);
    table.finish();
}

std::string write_table(Language language, const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows) {
    std::string out;
    ScreenText text(out, ScreenText::Form::plain);
    write_table(text, language, columns, rows);
    return out;
}

}  // namespace quolix
