#include "surface/widgets.hpp"

#include <algorithm>

#include "surface/widget_line.hpp"

namespace quolix {
namespace {

std::string option_list(const Options& options) {
    std::string out = "[";
    bool first = true;
    for (const auto& option : options) {
        if (!first) out += ", ";
        first = false;
        out += "{ \"value\": " + quote_widget_text(option.value) + ", \"label\": " + quote_widget_text(option.label) + " }";
    }
    out += ']';
    return out;
}

Options translated(Language language, Options options) {
    for (auto& option : options) option.label = std::string(translate(language, option.label));
    return options;
}

}  // namespace

std::string write_field(std::string_view legend, std::string_view name, std::string_view hint,
                        std::string_view value) {
    WidgetLine line(leaf, "Field");
    line.text("legend", legend).text("name", name);
    if (!value.empty()) line.text("value", value);
    if (!hint.empty()) line.text("hint", hint);
    return line.finish();
}

std::string write_choice(std::string_view legend, std::string_view name, std::string_view hint,
                         std::string_view none_sentence, const Options& options, std::string_view value) {
    if (options.empty()) return write_soft_note(none_sentence);
    WidgetLine line(leaf, "Choice");
    line.text("legend", legend).text("name", name);
    if (!hint.empty()) line.text("hint", hint);
    if (!value.empty()) line.text("value", value);
    line.raw("options", option_list(options));
    return line.finish();
}

std::string write_form_choice(const Form& form, std::string_view english_legend, std::string_view name,
                              std::string_view english_hint, std::string_view english_none_sentence,
                              const Options& options) {
    auto held = form.values.find(name);
    std::string_view value = held == form.values.end() ? std::string_view() : std::string_view(held->second);
    return write_choice(translate(form.language, english_legend), name, translate(form.language, english_hint),
                        translate(form.language, english_none_sentence), translated(form.language, options), value);
}

std::string write_current_choice(const Form& form, std::string_view english_legend, std::string_view name,
                                 std::string_view english_hint, std::string_view current, const Options& options) {
    Options offered = options;
    bool offered_already = std::any_of(options.begin(), options.end(), [&](const Option& o) { return o.value == current; });
    if (!current.empty() && !offered_already) offered.push_back({std::string(current), std::string(current)});
    auto held = form.values.find(name);
    std::string_view value = held == form.values.end() ? current : std::string_view(held->second);
    return write_choice(translate(form.language, english_legend), name, translate(form.language, english_hint), "",
                        translated(form.language, std::move(offered)), value);
}

std::string write_upload(std::string_view legend, std::string_view name, std::string_view hint,
                         std::string_view accept) {
    return WidgetLine(leaf, "Upload").text("legend", legend).text("name", name).text("hint", hint).text("accept", accept).finish();
}

}  // namespace quolix
