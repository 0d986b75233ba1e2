#pragma once
// The forms and lists of an area's sections: joining a cell's texts, when a sheet is written open, the form's value of a field, a
// field with its legend and hint translated, and the one place of the last action's sentence.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "surface/widget_text.hpp"
#include "surface/widgets.hpp"

namespace quolix {

// The texts in their order with `separator` between each two: the lists of a table's cells.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// The form's value under the name, empty when the form does not hold it.
std::string_view form_value(const FormValues& form, std::string_view name);
// The form's value under the name when the form holds the name (even empty), else none.
std::optional<std::string> held_form_value(const FormValues& form, std::string_view name);

// The state cell of a row of a thing that can be switched off: empty while it is on, "switched
// off" (translated) when it is off; and the row's tone, "live" when it is off and none while on.
std::string switched_off_words(bool is_active, Language language);
std::optional<std::string> switched_off_tone(bool is_active);

// The form's value under the name when the form holds the name (even empty), else the current
// value: a field of a setting shows what was sent back, or what is stored.
std::string_view form_value_or(const FormValues& form, std::string_view name, std::string_view current);

// Open when at least one of the sheet's own fields came back with a non-empty text.
SheetState sheet_state_of(const FormValues& form, std::initializer_list<std::string_view> names);

// A `Field` with its legend and hint translated and the form's value under its name.
std::string write_form_field(const Form& form, std::string_view english_legend, std::string_view name,
                             std::string_view english_hint);

// The sentence of the last action stands once in a section: as the first child of the first of
// its sheets that is open, or, when none is, as a `Note` right after the section's `Head`.
class SaidPlace {
public:
    // `said` the sentence (none when there is none); `any_open` whether a sheet of the section is open.
    SaidPlace(const std::optional<std::string>& said, Language language, bool any_open);

    // Inside a sheet, as its first child: the `Note` when the sheet is open and the sentence is
    // still to be placed.
    std::string inside_sheet(SheetState state);
    // After the `Head`: the `Note` when no sheet took it.
    std::string after_head();

private:
    std::optional<std::string> said_;
    Language language_;
    bool any_open_;
};

}  // namespace quolix
