#include "surface/widget_text.hpp"

#include <algorithm>

#include "surface/table_writer.hpp"

namespace quolix {
namespace {

constexpr std::string_view root_opening =
    "import core.widgets;\n"
    "import ruvato;\n"
    "\n"
    "widget root = Column(children: [\n";
constexpr std::string_view root_closing = "]);\n";

// Reads bytes: the five characters it changes are ASCII, and UTF-8 never uses ASCII bytes inside a
// longer sequence, so this is the same as reading characters. Bytes that are not UTF-8 pass
// unchanged; the surface reply turns them into U+FFFD. Appends runs cut only at those ASCII bytes,
// so that no character is split between two pieces.
template <class Out>
void append_escaped(Out& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view replacement;
        switch (text[i]) {
        case '"': replacement = "\\\""; break;
        case '\\': replacement = "\\\\"; break;
        case '\t':
        case '\n':
        case '\r': replacement = " "; break;
        default: continue;
        }
        out += text.substr(run, i - run);
        out += replacement;
        run = i + 1;
    }
    out += text.substr(run);
}

}  // namespace

std::string escape_widget_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    append_escaped(out, text);
    return out;
}

void append_quoted_widget_text(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text);
    out += '"';
}

bool written_as_it_stands(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    });
}

void append_quoted_widget_text(ScreenText& out, std::string_view text) {
    // Most texts of a long list (numbers, names, keys, words) hold nothing that either form
    // escapes: written in one look and one copy between the quotes as each form writes them.
    if (written_as_it_stands(text)) {
        static const WrittenPiece quote("\"");
        out += quote;
        out.append_written(text, text);
        out += quote;
        return;
    }
    out += '"';
    append_escaped(out, text);
    out += '"';
}

std::string quote_widget_text(std::string_view text) {
    std::string out;
    append_quoted_widget_text(out, text);
    return out;
}

std::string write_event(std::string_view name, const EventFields& fields) {
    std::string out = "event ";
    out += quote_widget_text(name);
    out += " { ";
    bool first = true;
    for (const auto& [field, value] : fields) {
        if (!first) out += ", ";
        first = false;
        out += quote_widget_text(field);
        out += ": ";
        out += quote_widget_text(value);
    }
    out += " }";
    return out;
}

std::string write_open_event(std::string_view area_key) {
    return write_event("open", {{"area", std::string(area_key)}});
}

std::string root_text(std::string_view body) {
    std::string out;
    out.reserve(root_opening.size() + body.size() + root_closing.size());
    out += root_opening;
    out += body;
    out += root_closing;
    return out;
}

void open_root_text(ScreenText& out) { out += root_opening; }
void close_root_text(ScreenText& out) { out += root_closing; }

std::string write_close() { return "  ]),\n"; }

}  // namespace quolix
