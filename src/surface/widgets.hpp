#pragma once
// The widget writers: each gives the text of one widget line (of a container, its opening line),
// ending with its line end, for the caller to append in the order of the screen. None fails; every
// text is escaped and quoted, never cut or refused.
//
// Which texts a writer translates is part of its contract: the arguments named `english` (and the
// labels the comments name) are looked up in the catalogue with the language given; every other
// text is written as it comes, and the caller translates it first where it is a sentence.
// Tone, state, icon and column-kind words, event and field names and area keys are never
// translated nor checked.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "surface/areas.hpp"
#include "surface/screen_text.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

enum class SheetRole : bool { secondary, primary };
enum class SheetState : bool { closed, open };
// Whether a `Fact`'s value is set as figures.
enum class FactValue : bool { words, figures };
enum class ChartBars : bool { side_by_side, stacked };

// ---- Containers: the opening line; the caller appends the children and write_close().

// `Head` with an optional subtitle and crumb.
std::string write_head(std::string_view title, std::optional<std::string_view> subtitle = std::nullopt,
                       const std::optional<Crumb>& crumb = std::nullopt);

// `Head` of an area: title and subtitle translated; with a parent area, a crumb labelled with the
// parent's translated title that opens the parent.
std::string write_area_head(Language language, std::string_view english_title,
                            std::optional<std::string_view> english_subtitle = std::nullopt,
                            const std::optional<Area>& parent = std::nullopt);

std::string write_section(std::string_view title);

// `Sheet`, a form: label, title, subtitle and the cancel word "Cancel" translated.
std::string write_sheet(Language language, std::string_view english_label, std::string_view english_title,
                        std::optional<std::string_view> english_subtitle, SheetRole role, SheetState state);

// `Danger`, the frame of what cannot be undone: text translated.
std::string write_danger(Language language, std::string_view english_text);

// `Grid` whose cells are at least `minimum` wide.
std::string write_grid(int minimum);

std::string write_facts();

// ---- Leaves: one line each.

// `Line` with optional subtitle, figure, state and a tap that sends one field.
std::string write_line(std::string_view title, std::optional<std::string_view> subtitle = std::nullopt,
                       std::optional<std::string_view> figure = std::nullopt,
                       const std::optional<LineState>& state = std::nullopt,
                       const std::optional<Tap>& tap = std::nullopt);

// `Line` whose tap sends an event with several fields: title, subtitle and badge translated (the
// state word is not).
std::string write_action_line(Language language, std::string_view english_title,
                              std::optional<std::string_view> english_subtitle,
                              const std::optional<LineState>& state, std::string_view event,
                              const EventFields& fields);

// `Line` that is a link.
std::string write_link_line(std::string_view title, std::optional<std::string_view> subtitle, std::string_view url);

// `Note`, not soft: text translated.
std::string write_note(Language language, std::string_view english_text);

// `Note`, soft: text as it comes.
std::string write_soft_note(std::string_view text);

std::string write_fact(std::string_view legend, std::string_view value, FactValue kind);

// `Tile`: value, legend and caption translated; an empty icon is left out.
std::string write_tile(Language language, std::string_view icon, std::optional<std::string_view> english_legend,
                       std::string_view english_value, std::optional<std::string_view> english_caption = std::nullopt,
                       std::optional<std::string_view> tone = std::nullopt,
                       const std::optional<Tap>& tap = std::nullopt);

// `Chart` of bars over the labels (written as they come) with three series, whose labels are
// translated. Each series has one value per label.
std::string write_chart(Language language, ChartBars bars, const std::vector<std::string>& labels,
                        const std::array<ChartSeries, 3>& series);

// `Table`: column labels translated, cells written as they come.
std::string write_table(Language language, const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows);
// The same, written straight into the screen's text.
void write_table(ScreenText& out, Language language, const std::vector<TableColumn>& columns,
                 const std::vector<TableRow>& rows);

// `Field`: an empty value and an empty hint are left out; the value is written before the hint.
std::string write_field(std::string_view legend, std::string_view name, std::string_view hint,
                        std::string_view value);

// `Choice` with its options in their order, the hint before the value (each left out when empty);
// without options a soft `Note` with `none_sentence` instead.
std::string write_choice(std::string_view legend, std::string_view name, std::string_view hint,
                         std::string_view none_sentence, const Options& options, std::string_view value);

// `Choice` whose value is the form's value under its name (none when the form does not hold the
// name): legend, hint, none sentence and every option label translated.
std::string write_form_choice(const Form& form, std::string_view english_legend, std::string_view name,
                              std::string_view english_hint, std::string_view english_none_sentence,
                              const Options& options);

// `Choice` of a stored value: a current value that no option has is offered as one more option;
// the value written is the form's value when the form holds the name (even empty), else the
// current value. Legend, hint and every option label translated.
std::string write_current_choice(const Form& form, std::string_view english_legend, std::string_view name,
                                 std::string_view english_hint, std::string_view current, const Options& options);

std::string write_upload(std::string_view legend, std::string_view name, std::string_view hint,
                         std::string_view accept);

// `Action`, a button that sends the event with its fields (and the values of its sheet).
std::string write_action(std::string_view label, std::string_view event, std::optional<std::string_view> tone,
                         const EventFields& fields);

// `Action` that is a link.
std::string write_link_action(std::string_view label, std::string_view url);

std::string write_rule();

}  // namespace quolix
