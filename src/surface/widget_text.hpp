#pragma once
// The text of a screen in the Remote Flutter Widgets library format: the library frame around the
// body, quoting and escaping of texts, events, and the plain types the widget writers take.
//
// A screen is written line by line: every widget is one line, containers as an opening line and
// a closing line (two blanks of indentation), leaves as one line (four blanks), whatever their
// depth. Every line ends with one line feed; no carriage return is written anywhere.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/language.hpp"
#include "surface/screen_text.hpp"

namespace quolix {

// The fields of an event, in the order they are written: (field name, value).
using EventFields = std::vector<std::pair<std::string, std::string>>;

// A `Line`'s or `Tile`'s tap: an event with one field.
struct Tap {
    std::string event;
    std::string field;
    std::string value;
};

// The state of a `Line`: its word (a tone) and the badge it shows.
struct LineState {
    std::string word;
    std::string badge;
};

// The crumb of a `Head`: the label and the key of the area it opens.
struct Crumb {
    std::string label;
    std::string area;
};

// One option of a `Choice`: the value the form sends back and the label the person reads.
struct Option {
    std::string value;
    std::string label;
};
using Options = std::vector<Option>;

// One column of a `Table`: its label and its kind ("text", "figure", "chip", "sub").
struct TableColumn {
    std::string label;
    std::string kind = "text";
};

// One row of a `Table`: its cells, and optionally a tone, the key of an area that a tap opens,
// and an address that makes the row a link.
struct TableRow {
    std::vector<std::string> cells;
    std::optional<std::string> tone;
    std::optional<std::string> area;
    std::optional<std::string> url;
};

// One series of a `Chart`: an English label, a tone and one value per label of the chart.
struct ChartSeries {
    std::string label;
    std::string tone;
    std::vector<std::int64_t> values;
};

// The form's values: field name to text; after a refused action, what was sent.
using FormValues = std::map<std::string, std::string, std::less<>>;

// The form's values with the request's language, as the form choices read them.
struct Form {
    const FormValues& values;
    Language language;
};

// The text with `"` and `\` escaped by a backslash and TAB, LF and CR made blanks; everything else
// stays as it is. Not yet between quotes.
std::string escape_widget_text(std::string_view text);

// The escaped text between double quotes.
std::string quote_widget_text(std::string_view text);

// Whether the text is written as it stands between quotes, in a screen's text and in a JSON
// string alike: printable ASCII without `"` and `\`.
bool written_as_it_stands(std::string_view text);

// `event "name" { "field": "value", ... }`; an event without fields has two blanks between its
// braces.
std::string write_event(std::string_view name, const EventFields& fields);

// The event "open" whose one field `area` is the area key.
std::string write_open_event(std::string_view area_key);

// The whole library text: the imports and the root `Column` around the widget lines of the body.
std::string root_text(std::string_view body);

// The same frame written in place, before the body and after it.
void open_root_text(ScreenText& out);
void close_root_text(ScreenText& out);

// The line that closes a container.
std::string write_close();

}  // namespace quolix
