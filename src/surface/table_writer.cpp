#include "surface/table_writer.hpp"

#include <cstring>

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
    // A row whose texts are all written as they stand takes its quotes with the pieces around them.
    struct Quoted {
        WrittenPiece first_cells{"{ cells: [\""};
        WrittenPiece next_cells{", { cells: [\""};
        WrittenPiece between{"\", \""};
        WrittenPiece cells_end{"\"]"};
        WrittenPiece tone{", tone: \""};
        WrittenPiece open_event{", onTap: event \"open\" { \"area\": \""};
        WrittenPiece open_event_end{"\" }"};
        WrittenPiece url{", url: \""};
        WrittenPiece quote{"\""};
    } quoted;
};

const RowPieces& row_pieces() {
    static const RowPieces pieces;
    return pieces;
}

// One row gathered before it reaches the screen in one piece; false once a piece does not fit.
class RowBuffer {
public:
    bool add(std::string_view piece) {
        if (piece.size() > sizeof bytes_ - used_) return false;
        std::memcpy(bytes_ + used_, piece.data(), piece.size());
        used_ += piece.size();
        return true;
    }
    std::string_view text() const { return {bytes_, used_}; }

private:
    char bytes_[1024];
    std::size_t used_ = 0;
};

bool as_it_stands(std::optional<std::string_view> text) { return !text || written_as_it_stands(*text); }

}  // namespace

// A long list's rows hold mostly numbers, names and words with nothing to escape: such a row is
// gathered with its quotes and written in one append, instead of a few dozen.
template <class Cells>
bool TableWriter::write_row_as_it_stands(const Cells& cells, std::optional<std::string_view> tone,
                                         std::optional<std::string_view> area, std::optional<std::string_view> url) {
    if (cells.size() == 0 || !as_it_stands(tone) || !as_it_stands(area) || !as_it_stands(url)) return false;
    for (std::string_view cell : cells) {
        if (!written_as_it_stands(cell)) return false;
    }
    const RowPieces::Quoted& pieces = row_pieces().quoted;
    const auto of = [this](const WrittenPiece& piece) { return out_.written(piece.plain, piece.json); };
    RowBuffer row;
    bool fits = row.add(of(rows_ > 0 ? pieces.next_cells : pieces.first_cells));
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) fits = fits && row.add(of(pieces.between));
        first = false;
        fits = fits && row.add(cell);
    }
    fits = fits && row.add(of(pieces.cells_end));
    if (tone) fits = fits && row.add(of(pieces.tone)) && row.add(*tone) && row.add(of(pieces.quote));
    if (area) fits = fits && row.add(of(pieces.open_event)) && row.add(*area) && row.add(of(pieces.open_event_end));
    if (url) fits = fits && row.add(of(pieces.url)) && row.add(*url) && row.add(of(pieces.quote));
    fits = fits && row.add(of(row_pieces().end));
    if (!fits) return false;
    out_.append_written(row.text(), row.text());
    ++rows_;
    return true;
}

template <class Cells>
void TableWriter::write_row(const Cells& cells, std::optional<std::string_view> tone,
                            std::optional<std::string_view> area, std::optional<std::string_view> url) {
    if (write_row_as_it_stands(cells, tone, area, url)) return;
    const RowPieces& pieces = row_pieces();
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
