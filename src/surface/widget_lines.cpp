#include "surface/widgets.hpp"

#include "surface/widget_line.hpp"

namespace quolix {
namespace {

void add_state(WidgetLine& line, const std::optional<LineState>& state, std::string_view badge) {
    if (!state) return;
    line.text("state", state->word).text("badge", badge);
}

std::string tap_event(const Tap& tap) { return write_event(tap.event, {{tap.field, tap.value}}); }

}  // namespace

std::string write_line(std::string_view title, std::optional<std::string_view> subtitle,
                       std::optional<std::string_view> figure, const std::optional<LineState>& state,
                       const std::optional<Tap>& tap) {
    WidgetLine line(leaf, "Line");
    line.text("title", title);
    if (subtitle) line.text("subtitle", *subtitle);
    if (figure) line.text("figure", *figure);
    add_state(line, state, state ? std::string_view(state->badge) : std::string_view());
    if (tap) line.raw("onTap", tap_event(*tap));
    return line.finish();
}

std::string write_action_line(Language language, std::string_view english_title,
                              std::optional<std::string_view> english_subtitle,
                              const std::optional<LineState>& state, std::string_view event,
                              const EventFields& fields) {
    WidgetLine line(leaf, "Line");
    line.text("title", translate(language, english_title));
    if (english_subtitle) line.text("subtitle", translate(language, *english_subtitle));
    add_state(line, state, state ? translate(language, state->badge) : std::string_view());
    line.raw("onTap", write_event(event, fields));
    return line.finish();
}

std::string write_link_line(std::string_view title, std::optional<std::string_view> subtitle, std::string_view url) {
    WidgetLine line(leaf, "Line");
    line.text("title", title);
    if (subtitle) line.text("subtitle", *subtitle);
    line.text("url", url);
    return line.finish();
}

std::string write_note(Language language, std::string_view english_text) {
    return WidgetLine(leaf, "Note").text("text", translate(language, english_text)).raw("soft", "false").finish();
}

std::string write_soft_note(std::string_view text) {
    return WidgetLine(leaf, "Note").text("text", text).raw("soft", "true").finish();
}

std::string write_fact(std::string_view legend, std::string_view value, FactValue kind) {
    return WidgetLine(leaf, "Fact")
        .text("legend", legend)
        .text("value", value)
        .raw("figures", kind == FactValue::figures ? "true" : "false")
        .finish();
}

std::string write_tile(Language language, std::string_view icon, std::optional<std::string_view> english_legend,
                       std::string_view english_value, std::optional<std::string_view> english_caption,
                       std::optional<std::string_view> tone, const std::optional<Tap>& tap) {
    WidgetLine line(leaf, "Tile");
    line.text("value", translate(language, english_value));
    if (!icon.empty()) line.text("icon", icon);
    if (english_legend) line.text("legend", translate(language, *english_legend));
    if (english_caption) line.text("caption", translate(language, *english_caption));
    if (tone) line.text("tone", *tone);
    if (tap) line.raw("onTap", tap_event(*tap));
    return line.finish();
}

std::string write_action(std::string_view label, std::string_view event, std::optional<std::string_view> tone,
                         const EventFields& fields) {
    WidgetLine line(leaf, "Action");
    line.text("label", label);
    if (tone) line.text("tone", *tone);
    line.raw("onTap", write_event(event, fields));
    return line.finish();
}

std::string write_link_action(std::string_view label, std::string_view url) {
    return WidgetLine(leaf, "Action").text("label", label).text("url", url).finish();
}

std::string write_rule() { return WidgetLine(leaf, "Rule").finish(); }

}  // namespace quolix
