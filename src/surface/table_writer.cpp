#include "surface/table_writer.hpp"

namespace quolix {

TableWriter::TableWriter(ScreenText& out, Language language, const std::vector<TableColumn>& columns) : out_(out) {
    out_ += "    Table(columns: [";
    bool first = true;
    for (const TableColumn& column : columns) {
        if (!first) out_ += ", ";
        first = false;
        out_ += "{ label: ";
        append_quoted_widget_text(out_, translate(language, column.label));
        if (column.kind != "text") {
            out_ += ", kind: ";
            append_quoted_widget_text(out_, column.kind);
        }
        out_ += " }";
    }
    out_ += "], rows: [";
}

void TableWriter::row(std::initializer_list<std::string_view> cells, std::optional<std::string_view> tone,
                      std::optional<std::string_view> area, std::optional<std::string_view> url) {
    write_row(cells, tone, area, url);
}

void TableWriter::row(const std::vector<std::string>& cells, std::optional<std::string_view> tone,
                      std::optional<std::string_view> area, std::optional<std::string_view> url) {
    write_row(cells, tone, area, url);
}

template <class Cells>
void TableWriter::write_row(const Cells& cells, std::optional<std::string_view> tone,
                            std::optional<std::string_view> area, std::optional<std::string_view> url) {
    if (rows_++ > 0) out_ += ", ";
    out_ += "{ cells: [";
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) out_ += ", ";
        first = false;
        append_quoted_widget_text(out_, cell);
    }
    out_ += ']';
    if (tone) {
        out_ += ", tone: ";
        append_quoted_widget_text(out_, *tone);
    }
    if (area) {
        // The open event of write_open_event, written in place.
        out_ += ", onTap: event \"open\" { \"area\": ";
        append_quoted_widget_text(out_, *area);
        out_ += " }";
    }
    if (url) {
        out_ += ", url: ";
        append_quoted_widget_text(out_, *url);
    }
    out_ += " }";
}

void TableWriter::finish() { out_ += "]),\n"; }

}  // namespace quolix
