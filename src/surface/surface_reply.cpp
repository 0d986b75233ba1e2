#include "surface/surface_reply.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/json_text.hpp"
#include "core/text.hpp"
#include "surface/reply_text.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// A copy of the value whose strings and member names are all UTF-8, so that writing it out never
// throws. Texts come from spool files, sound names and typed values, which need not be UTF-8.
nlohmann::json readable(nlohmann::json value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return is_valid_utf8(text) ? value : nlohmann::json(to_text_lossy(text));
    }
    if (value.is_array()) {
        for (auto& item : value) item = readable(std::move(item));
        return value;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [name, member] : value.items()) out[to_text_lossy(name)] = readable(std::move(member));
        return out;
    }
    return value;
}

// Whether every string and member name of the value is UTF-8 already.
bool all_utf8(const nlohmann::json& value) {
    if (value.is_string()) return is_valid_utf8(value.get_ref<const std::string&>());
    if (value.is_array()) {
        return std::all_of(value.begin(), value.end(), [](const nlohmann::json& item) { return all_utf8(item); });
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!is_valid_utf8(it.key()) || !all_utf8(it.value())) return false;
        }
    }
    return true;
}

// The text itself when it is UTF-8, else with U+FFFD in place of what cannot be read.
std::string utf8_text(std::string text) { return is_valid_utf8(text) ? std::move(text) : to_text_lossy(text); }

}  // namespace

void open_surface_reply(std::string& out, ScreenAnswer& answer) {
    // Members in name order, as the value writes them: the widgets come last.
    out += R"({"data":{})";
    if (answer.rail) {
        out += answer.live ? R"(,"live":true,"rail":)" : R"(,"live":false,"rail":)";
        // A rail holds the system's own words and figures: copied only when a text is not UTF-8.
        if (all_utf8(*answer.rail)) {
            append_json(out, *answer.rail);
        } else {
            append_json(out, readable(std::move(*answer.rail)));
        }
        if (answer.said) {
            out += R"(,"said":)";
            append_json_string(out, utf8_text(std::move(*answer.said)));
        }
    }
    if (answer.who) {
        out += R"(,"who":)";
        append_json_string(out, utf8_text(std::move(*answer.who)));
    }
    out += R"(,"widgets":")";
}

void close_surface_reply(std::string& out) { out += "\"}"; }

std::string surface_reply_text(ScreenAnswer answer) {
    std::string out;
    // An escape or two per line of widgets.
    out.reserve(answer.widgets.size() + answer.widgets.size() / 16 + 4096);
    open_surface_reply(out, answer);
    append_json_string_inside(out, answer.widgets);
    close_surface_reply(out);
    return out;
}

nlohmann::json make_surface_reply(ScreenAnswer answer) {
    nlohmann::json reply = nlohmann::json::object();
    reply["widgets"] = to_text_lossy(answer.widgets);
    reply["data"] = nlohmann::json::object();
    if (answer.rail) {
        reply["rail"] = readable(std::move(*answer.rail));
        reply["live"] = answer.live;
        if (answer.said) reply["said"] = to_text_lossy(*answer.said);
    }
    if (answer.who) reply["who"] = to_text_lossy(*answer.who);
    return reply;
}

ScreenAnswer note_screen(std::string_view text) {
    ScreenAnswer answer;
    answer.widgets = root_text(write_soft_note(text));
    return answer;
}

}  // namespace quolix
