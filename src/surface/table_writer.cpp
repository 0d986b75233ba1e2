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

namespace {

// The fixed pieces of a row, each with its JSON form worked out once: a long table writes them
// thousands of times.
struct RowPieces {
    WrittenPiece between{", "};
    WrittenPiece cells{"{ cells: ["};
    WrittenPiece cells_end{"]"};
    WrittenPiece tone{", tone: "};
    // The open event of write_open_event, written in place.
    WrittenPiece open_event{", onTap: event \"open\" { \"area\": "};
    WrittenPiece url{", url: "};
    WrittenPiece end{" }"};
};

}  // namespace

template <class Cells>
void TableWriter::write_row(const Cells& cells, std::optional<std::string_view> tone,
                            std::optional<std::string_view> area, std::optional<std::string_view> url) {
    static const RowPieces pieces;
    if (rows_++ > 0) out_ += pieces.between;
    out_ += pieces.cells;
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) out_ += pieces.between;
        first = false;
        append_quoted_widget_text(out_, cell);
    }
    out_ += pieces.cells_end;
    if (tone) {
        out_ += pieces.tone;
        append_quoted_widget_text(out_, *tone);
    }
    if (area) {
        out_ += pieces.open_event;
        append_quoted_widget_text(out_, *area);
        out_ += pieces.end;
    }
    if (url) {
        out_ += pieces.url;
        append_quoted_widget_text(out_, *url);
    }
    out_ += pieces.end;
}

void TableWriter::finish() { out_ += "]),\n"; }

}  // namespace quolix
