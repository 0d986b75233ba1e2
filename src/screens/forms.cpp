/*
 * Small helpers that carry a submitted form back into the screen and keep the last action's
 * sentence to one place. The lookups differ only in how they treat a name the form lacks: empty,
 * none or the current value. SaidPlace holds the sentence until the first open sheet, or
 * after_head, takes it.
 */
#include "screens/forms.hpp"

namespace quolix {

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += texts[i];
    }
    return joined;
}

// The view points into the form's own string, so it is good only while the form lives unchanged.
// Missing and empty look alike here; held_form_value tells them apart.
std::string_view form_value(const FormValues& form, std::string_view name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string_view() : std::string_view(found->second);
}

std::optional<std::string> held_form_value(const FormValues& form, std::string_view name) {
    const auto found = form.find(name);
    if (found == form.end()) return std::nullopt;
    return found->second;
}

std::string_view form_value_or(const FormValues& form, std::string_view name, std::string_view current) {
    const auto held = form.find(name);
    return held == form.end() ? current : std::string_view(held->second);
}

std::string switched_off_words(bool is_active, Language language) {
    return is_active ? std::string() : say(language, "switched off");
}

std::optional<std::string> switched_off_tone(bool is_active) {
    if (is_active) return std::nullopt;
    return "live";
}

SheetState sheet_state_of(const FormValues& form, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (!form_value(form, name).empty()) return SheetState::open;
    }
    return SheetState::closed;
}

std::string write_form_field(const Form& form, std::string_view english_legend, std::string_view name,
                             std::string_view english_hint) {
    return write_field(translate(form.language, english_legend), name, translate(form.language, english_hint),
                       form_value(form.values, name));
}

SaidPlace::SaidPlace(const std::optional<std::string>& said, Language language, bool any_open)
    : said_(said), language_(language), any_open_(any_open) {}

// Resetting the sentence is what makes it appear once: later calls find none and return empty.
std::string SaidPlace::inside_sheet(SheetState state) {
    if (state != SheetState::open || !said_) return {};
    // The sentence is already in the person's language; the catalogue leaves it as it is.
    std::string note = write_note(language_, *said_);
    said_.reset();
    return note;
}

// Call it after the sheets. An open sheet silences it, whether or not that sheet has taken the
// sentence.
std::string SaidPlace::after_head() {
    if (any_open_ || !said_) return {};
    std::string note = write_note(language_, *said_);
    said_.reset();
    return note;
}

}  // namespace quolix
