#include "surface/surface_reply.hpp"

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

// The text itself when it is UTF-8, else with U+FFFD in place of what cannot be read.
std::string utf8_text(std::string text) { return is_valid_utf8(text) ? std::move(text) : to_text_lossy(text); }

}  // namespace

std::string surface_reply_text(ScreenAnswer answer) {
    const std::string widgets = utf8_text(std::move(answer.widgets));
    std::string rail;
    if (answer.rail) {
        rail = json_text(readable(std::move(*answer.rail)));
    }
    // Members in name order, as the value writes them; an escape or two per line of widgets.
    std::string out;
    out.reserve(widgets.size() + widgets.size() / 16 + rail.size() + 1024);
    out += R"({"data":{})";
    if (answer.rail) {
        out += answer.live ? R"(,"live":true,"rail":)" : R"(,"live":false,"rail":)";
        out += rail;
        if (answer.said) {
            out += R"(,"said":)";
            append_json_string(out, utf8_text(std::move(*answer.said)));
        }
    }
    if (answer.who) {
        out += R"(,"who":)";
        append_json_string(out, utf8_text(std::move(*answer.who)));
    }
    out += R"(,"widgets":)";
    append_json_string(out, widgets);
    out += '}';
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
