#pragma once
// A `Table` written row by row straight into the screen's text, for tables of many rows: no row,
// cell or event is made as a string of its own first. Writes exactly what write_table writes.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "surface/screen_text.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// Appends the text between double quotes, escaped as quote_widget_text does.
void append_quoted_widget_text(std::string& out, std::string_view text);
void append_quoted_widget_text(ScreenText& out, std::string_view text);

class TableWriter {
public:
    // Begins the table in `out` with its columns, their labels translated.
    TableWriter(ScreenText& out, Language language, const std::vector<TableColumn>& columns);

    // One row: its cells, and its tone, the key of the area a tap opens and its link when it has them.
    void row(std::initializer_list<std::string_view> cells, std::optional<std::string_view> tone = std::nullopt,
             std::optional<std::string_view> area = std::nullopt, std::optional<std::string_view> url = std::nullopt);
    void row(const std::vector<std::string>& cells, std::optional<std::string_view> tone = std::nullopt,
             std::optional<std::string_view> area = std::nullopt, std::optional<std::string_view> url = std::nullopt);

    std::size_t rows() const { return rows_; }

    // Ends the table.
    void finish();

private:
    template <class Cells>
    bool write_row_as_it_stands(const Cells& cells, std::optional<std::string_view> tone,
                                std::optional<std::string_view> area, std::optional<std::string_view> url);
    template <class Cells>
    void write_row(const Cells& cells, std::optional<std::string_view> tone, std::optional<std::string_view> area,
                   std::optional<std::string_view> url);

    ScreenText& out_;
    std::size_t rows_ = 0;
};

}  // namespace quolix
