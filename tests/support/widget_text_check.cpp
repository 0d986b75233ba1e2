/*
 * Checks the text of a screen, and the JSON reply that carries one, against one fixed written
 * form, and reports deviations as problems with a line and column. The text is cut into tokens and
 * parsed, then a Dialect goes over it three times: over the raw characters of the frame, over the
 * raw lines of the body, and over the parsed widgets with tables of allowed arguments. The line
 * pass must come before the widget pass, which looks up what each line was taken for. All passes
 * add to one problem list, which is sorted by position at the end. The reply check reads the JSON,
 * then puts its widget text through the same reading and adds its own rules about members.
 */
#include "support/widget_text_check.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>

#include "support/rfw_grammar.hpp"

namespace quolix::testing {
namespace {

using rfw::Token;
using rfw::TokenKind;
using Kind = RfwValue::Kind;

// The frame check compares this byte for byte, and in_root builds texts from it, so a change here
// moves both the rule and the texts that tests wrap with in_root.
constexpr std::string_view frame_head =
    "import core.widgets;\n"
    "import ruvato;\n"
    "\n"
    "widget root = Column(children: [\n";
constexpr std::string_view frame_tail = "]);\n";
constexpr std::size_t frame_head_lines = 4;

// Matched against the whole number as written: 190.0, 0.0 and -3.0 pass, while 007.0, 190.00 and
// 1.5 do not.
const std::regex whole_double_form("-?(0|[1-9][0-9]*)\\.0");
// Lower-case words of letters, digits, `_` and `-`, joined by at least one dot: `queue.pause`
// passes, `queue` and `Queue.pause` do not. A bare "open" does not match either, so check_event
// handles it before it comes to this form.
const std::regex action_name_form("[a-z0-9_-]+(\\.[a-z0-9_-]+)+");

// What a widget's argument or a map's member must hold.
enum class Type {
    // The value must be a text, but an empty one is accepted.
    text,
    nonempty_text,  // left out when empty, so never written empty
    true_word,      // left out when false, so only ever `true`
    boolean,
    whole_double,   // a whole number written as a double: 190.0
    children,
    crumb,
    event,
    // An event as above, with the further rule that it carries exactly one field.
    one_field_event,
    // An event that must be named "open" and carry the single field "area".
    open_event,
    chart_kind,
    labels,
    series,
    columns,
    rows,
    options,
    texts,
    doubles,
};

// One allowed name with the type of its value. Its place in the surrounding list matters as well,
// because check_members demands that members are written in list order.
struct Arg {
    std::string_view name;
    Type type;
    bool required = false;
};

struct WidgetSchema {
    std::string_view widget;
    // Decides the written form of the widget: a container opens with two blanks and is closed by a
    // line of its own, a leaf has four blanks and stays on one line.
    bool container;
    std::vector<Arg> args;
};

// The table is built once, on the first call, and lives until the program ends, so the pointers
// that schema_of hands out stay valid. A new widget or argument has to be entered here, at the
// place where it is to be written, or it is reported as unknown.
const std::vector<WidgetSchema>& schemas() {
    static const std::vector<WidgetSchema> all = {
        {"Head", true, {{"title", Type::text, true}, {"subtitle", Type::text}, {"crumb", Type::crumb}, {"children", Type::children, true}}},
        {"Section", true, {{"title", Type::text, true}, {"children", Type::children, true}}},
        {"Grid", true, {{"minimum", Type::whole_double, true}, {"children", Type::children, true}}},
        {"Facts", true, {{"children", Type::children, true}}},
        {"Sheet", true, {{"label", Type::text, true}, {"title", Type::text, true}, {"subtitle", Type::text},
                         {"primary", Type::true_word}, {"open", Type::true_word}, {"cancel", Type::text, true},
                         {"children", Type::children, true}}},
        {"Danger", true, {{"text", Type::text, true}, {"children", Type::children, true}}},
        {"Line", false, {{"title", Type::text, true}, {"subtitle", Type::text}, {"figure", Type::text},
                         {"state", Type::text}, {"badge", Type::text}, {"onTap", Type::event}, {"url", Type::text}}},
        {"Note", false, {{"text", Type::text, true}, {"soft", Type::boolean, true}}},
        {"Fact", false, {{"legend", Type::text, true}, {"value", Type::text, true}, {"figures", Type::boolean, true}}},
        {"Tile", false, {{"value", Type::text, true}, {"icon", Type::nonempty_text}, {"legend", Type::text},
                         {"caption", Type::text}, {"tone", Type::text}, {"onTap", Type::one_field_event}}},
        {"Chart", false, {{"kind", Type::chart_kind, true}, {"stacked", Type::boolean, true},
                          {"labels", Type::labels, true}, {"series", Type::series, true}}},
        {"Table", false, {{"columns", Type::columns, true}, {"rows", Type::rows, true}}},
        {"Field", false, {{"legend", Type::text, true}, {"name", Type::text, true}, {"value", Type::nonempty_text},
                          {"hint", Type::nonempty_text}}},
        {"Choice", false, {{"legend", Type::text, true}, {"name", Type::text, true}, {"hint", Type::nonempty_text},
                           {"value", Type::nonempty_text}, {"options", Type::options, true}}},
        {"Upload", false, {{"legend", Type::text, true}, {"name", Type::text, true}, {"hint", Type::text, true},
                           {"accept", Type::text, true}}},
        {"Action", false, {{"label", Type::text, true}, {"tone", Type::text}, {"onTap", Type::event}, {"url", Type::text}}},
        {"Rule", false, {}},
    };
    return all;
}

// Gives null for a name that is not in the table; check_widget turns that into the "unknown
// widget" problem.
const WidgetSchema* schema_of(std::string_view widget) {
    for (const auto& schema : schemas()) {
        if (schema.widget == widget) return &schema;
    }
    return nullptr;
}

// The members of the small maps inside widgets; `quoted` says how their names are written.
struct MapShape {
    // Used in messages both as the name of the map and as what a missing member is missing from,
    // as in "a table column without `label`".
    std::string_view what;
    bool quoted;
    std::vector<Arg> members;
};

const MapShape crumb_shape{"a crumb", false, {{"label", Type::text, true}, {"onTap", Type::open_event, true}}};
const MapShape column_shape{"a table column", false, {{"label", Type::text, true}, {"kind", Type::text}}};
const MapShape row_shape{"a table row", false, {{"cells", Type::texts, true}, {"tone", Type::text},
                                                {"onTap", Type::open_event}, {"url", Type::text}}};
// Options and chart series have quoted member names, whereas crumbs, columns and rows have bare
// ones.
const MapShape option_shape{"an option", true, {{"value", Type::text, true}, {"label", Type::text, true}}};
const MapShape series_shape{"a chart series", true, {{"label", Type::text, true}, {"tone", Type::text, true},
                                                     {"values", Type::doubles, true}}};

std::string kind_name(Kind kind) {
    switch (kind) {
    case Kind::text: return "a text";
    case Kind::integer: return "a whole number";
    case Kind::decimal: return "a double";
    case Kind::boolean: return "a boolean";
    case Kind::list: return "a list";
    case Kind::map: return "a map";
    case Kind::call: return "a widget";
    case Kind::event: return "an event";
    }
    // Reached only by a value outside the listed kinds; it gives the function a result on every
    // path.
    return "a value";
}

// Holds a view of the text and references to the tokens and the problem list, so all three must
// outlive it. The token list must be the one the library was parsed from, because the parsed
// values point into it by index.
class Dialect {
public:
    Dialect(std::string_view text, const std::vector<Token>& tokens, std::vector<WidgetTextProblem>& problems)
        : text_(text), tokens_(tokens), problems_(problems) {}

    void check_frame() {
        // Counts the leading characters that agree with the frame, so the problem is placed at the
        // first one that differs. A text that breaks off early stops the count at its end and is
        // reported there.
        std::size_t same = 0;
        while (same < frame_head.size() && same < text_.size() && text_[same] == frame_head[same]) ++same;
        if (same < frame_head.size()) {
            auto [line, column] = position_of(same);
            problem(line, column, "the library frame differs: a screen begins with the two imports, an empty line and `widget root = Column(children: [`");
        }
        // The length is compared first because the subtraction is unsigned and would wrap around
        // for a text shorter than the tail.
        if (text_.size() < frame_tail.size() || text_.substr(text_.size() - frame_tail.size()) != frame_tail) {
            auto [line, column] = position_of(text_.size());
            problem(line, column, "the text does not end with the root's closing line `]);` and its line end");
        } else if (text_.size() >= frame_head.size() + frame_tail.size() &&
                   text_[text_.size() - frame_tail.size() - 1] != '\n') {
            // The tail is there but follows other characters on its line, as in `    Rule(),]);`.
            // With an empty body the character before the tail is the line end of the frame's
            // head, which satisfies the rule.
            auto [line, column] = position_of(text_.size() - frame_tail.size());
            problem(line, column, "the root's closing `]);` does not stand on a line of its own");
        }
    }

    // Every line of the body is an opening line, a closing line or a leaf line, and containers are
    // closed in order.
    void check_lines() {
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        // The comparison is `<=`, so a text that ends in a line end yields one more, empty line
        // after it. That line comes after the closing `]);` and is left out of the body by the
        // search below.
        while (start <= text_.size()) {
            auto end = text_.find('\n', start);
            if (end == std::string_view::npos) end = text_.size();
            lines.push_back(text_.substr(start, end - start));
            start = end + 1;
        }
        // The last line of the body is the one before the root's closing line.
        std::size_t last = lines.size();
        while (last > 0 && lines[last - 1] != "]);") --last;
        if (last == 0) last = lines.size() + 1;
        struct Open {
            std::string name;
            std::size_t line;
        };
        // A stack of the containers still open. A closing line carries no name, so it closes the
        // one opened last.
        std::vector<Open> open;
        for (std::size_t i = frame_head_lines; i + 1 < last && i < lines.size(); ++i) {
            std::string_view line = lines[i];
            std::size_t number = i + 1;
            // Two blanks, whatever the depth: indentation tells the kind of a line, not its
            // nesting, and a container inside another is closed by the same line.
            if (line == "  ]),") {
                if (open.empty()) problem(number, 1, "a closing line `  ]),` with no container open");
                else open.pop_back();
            } else if (line.size() > 2 && line.substr(0, 2) == "  " && is_upper(line[2]) && ends_with(line, "children: [")) {
                // Takes the name between the two blanks and the first `(`, so `  Section(title:
                // "A", children: [` gives `Section`. The name is kept for the message about an
                // unclosed container.
                open.push_back({std::string(line.substr(2, line.find('(') - 2)), number});
                // The key is the line number counted from 1, because check_widget looks it up with
                // the line of the parsed widget.
                line_kind_[number] = true;
            } else if (line.size() > 4 && line.substr(0, 4) == "    " && is_upper(line[4]) && ends_with(line, "),")) {
                line_kind_[number] = false;
            } else if (line.empty()) {
                // An empty line has its own message; it would otherwise be reported as a line that
                // is no widget.
                problem(number, 1, "an empty line among the root's children");
            } else {
                problem(number, 1, "no widget line: a line is a container's opening line (two blanks, ending in `children: [`), a closing line `  ]),`, or a leaf (four blanks, ending in `),`)");
            }
        }
        // What is left was opened without enough closing lines. Since these close the innermost
        // first, two openings with one closing line leave the outer container to be reported, even
        // if the inner one is where the line was forgotten.
        for (const auto& o : open) problem(o.line, 3, "the `" + o.name + "` opened here is never closed with `  ]),`");
    }

    void check_library(const rfw::Library& library, std::vector<RfwValue>& widgets) {
        // An incomplete parse leaves no tree that could be checked, so the widget list stays
        // empty. The frame and line checks do not depend on the parse and have made their reports
        // already.
        if (!library.complete) return;
        if (library.imports != std::vector<std::string>{"core.widgets", "ruvato"}) {
            problem(1, 1, "a screen imports exactly core.widgets and ruvato, in that order");
        }
        if (library.widgets.size() != 1 || library.widgets[0].name != "root") {
            problem(1, 1, "a screen declares exactly one widget, root");
        }
        // Guards the access to the first widget below. More than one declaration has been reported
        // above, and the first is still checked as the root.
        if (library.widgets.empty()) return;
        const RfwValue& root = library.widgets[0].value;
        if (root.text != "Column" || root.members.size() != 1 || root.members[0].key != "children" ||
            root.members[0].value.kind != Kind::list) {
            problem(root.line, root.column, "root is a `Column` with its children and nothing else");
            return;
        }
        const RfwValue& children = root.members[0].value;
        check_children(children, "the root");
        // Covers the tokens after the opening bracket of the root's children up to and including
        // its closing bracket. One call is enough for widgets at every depth, since they all lie
        // in that range.
        check_spacing(children.first_token + 1, children.last_token);
        // The widgets are handed on even when problems were found in them, so a reading can hold
        // both.
        widgets = children.items;
    }

private:
    static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
    static bool ends_with(std::string_view text, std::string_view end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    }

    // Walks the text from its start with rfw::Position. An offset beyond the end gives the
    // position of the end.
    std::pair<std::size_t, std::size_t> position_of(std::size_t offset) const {
        rfw::Position at;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i) at.step(text_[i]);
        return {at.line, at.column};
    }

    void problem(std::size_t line, std::size_t column, std::string what) {
        problems_.push_back({line, column, std::move(what)});
    }
    void problem(const RfwValue& at, std::string what) { problem(at.line, at.column, std::move(what)); }

    // The index is held at the last token, so callers can look one or two tokens past a widget
    // without checking the length. The list must hold at least one token.
    const Token& token(std::size_t index) const { return tokens_[std::min(index, tokens_.size() - 1)]; }

    // A token's gap is what stands between it and the token before it; a line end in there means
    // the token is the first on its line.
    static bool starts_line(const Token& t) { return t.gap.find('\n') != std::string::npos; }
    // Without a line end in the gap, rfind gives npos, and adding one wraps to 0, so the whole gap
    // is returned. Callers ask starts_line first.
    static std::string indent_of(const Token& t) { return t.gap.substr(t.gap.rfind('\n') + 1); }

    // The widgets of a children list, each on its own line(s) and followed by a comma.
    void check_children(const RfwValue& list, std::string_view owner) {
        for (const auto& item : list.items) {
            if (item.kind != Kind::call) {
                problem(item, kind_name(item.kind) + " among the children of " + std::string(owner) + "; only widgets stand there");
                // A value that is no widget has no schema and no line form to check, so it gets
                // this one problem and no more.
                continue;
            }
            // The comma is demanded after the last widget too, where a grammar might take it as
            // optional.
            if (!rfw::is_punct(token(item.last_token + 1), ',')) {
                problem(item, "`" + item.text + "` is not followed by a comma; every widget line ends with one");
            }
            check_widget(item);
        }
        const Token& close = token(list.last_token);
        if (!starts_line(close)) {
            problem(close.line, close.column, "the children of " + std::string(owner) + " are not closed on a line of their own");
        }
    }

    void check_widget(const RfwValue& widget) {
        const WidgetSchema* schema = schema_of(widget.text);
        if (!schema) {
            problem(widget, "unknown widget `" + widget.text + "`");
            return;
        }
        const Token& name = token(widget.first_token);
        std::string indent = schema->container ? "  " : "    ";
        if (!starts_line(name)) {
            problem(widget, "`" + widget.text + "` does not begin a line of its own");
        } else if (indent_of(name) != indent) {
            problem(widget, "`" + widget.text + "` is indented by " + std::to_string(indent_of(name).size()) +
                                " blanks; a " + (schema->container ? "container's opening line has 2" : "leaf has 4"));
        }
        // Compares how the line was written with what the widget is, for instance a `Note` on a
        // line that check_lines took for an opening one. A line missing from the map fitted no
        // widget form and has its problem from there.
        auto kind = line_kind_.find(widget.line);
        if (kind != line_kind_.end() && kind->second != schema->container) {
            problem(widget, "`" + widget.text + "` is written as a " + (kind->second ? "container" : "leaf") + " line");
        }
        // This also leads to the nested widgets: `children` is an argument like any other, and
        // check_value passes its list to check_children, which comes back here for each widget.
        check_arguments(widget, *schema);
        if (schema->container) {
            if (const RfwValue* children = widget.member("children"); children && children->kind == Kind::list) {
                const Token& open = token(children->first_token);
                // The bracket must be on the widget's first line and the next token on a new one.
                // For an empty list that next token is the closing bracket.
                if (open.line != widget.line || starts_line(token(children->first_token + 1)) == false) {
                    problem(open.line, open.column, "`children: [` does not end the opening line of `" + widget.text + "`");
                }
                const Token& close = token(children->last_token);
                if (!starts_line(close) || indent_of(close) != "  ") {
                    problem(close.line, close.column, "the closing line of `" + widget.text + "` is not `  ]),`");
                }
                const Token& after = token(widget.last_token + 1);
                // The token after the widget is its comma, and the one after that has to begin a
                // new line. Without the comma this is skipped, as check_children has reported its
                // absence.
                if (rfw::is_punct(after, ',') && !starts_line(token(widget.last_token + 2))) {
                    problem(after.line, after.column, "something after the closing line of `" + widget.text + "`");
                }
            }
        } else {
            const Token& last = token(widget.last_token);
            if (last.line != widget.line) problem(widget, "`" + widget.text + "` spans more than one line");
            const Token& following = token(widget.last_token + 2);
            // The end of the tokens may follow directly; any other token after the comma has to
            // begin a new line.
            if (rfw::is_punct(token(widget.last_token + 1), ',') && following.kind != TokenKind::end && !starts_line(following)) {
                problem(following.line, following.column, "something after `" + widget.text + "` on its line");
            }
        }
    }

    // Present arguments in the schema's order, required ones present, values of their types.
    void check_arguments(const RfwValue& widget, const WidgetSchema& schema) {
        check_members(widget, widget.text, false, schema.args, "`" + std::string(schema.widget) + "`");
        if (widget.text == "Line") {
            // Comparing the two absences finds the case where just one of them is present.
            if ((widget.member("state") == nullptr) != (widget.member("badge") == nullptr)) {
                problem(widget, "a `Line` has a state and a badge together or neither");
            }
            if (widget.member("url") && (widget.member("onTap") || widget.member("figure") || widget.member("state"))) {
                problem(widget, "a `Line` that is a link has a title, a subtitle and its url only");
            }
        }
        if (widget.text == "Action") {
            bool tap = widget.member("onTap") != nullptr, url = widget.member("url") != nullptr;
            // Equal means both or neither: an action with an event and a url is reported, and so
            // is one without either.
            if (tap == url) problem(widget, "an `Action` has either an event or a url");
            if (url && widget.member("tone")) problem(widget, "an `Action` that is a link has a label and its url only");
        }
        if (widget.text == "Chart") check_chart(widget);
    }

    void check_members(const RfwValue& owner, std::string_view owner_name, bool quoted,
                       const std::vector<Arg>& args, const std::string& what) {
        // The highest place in the schema reached so far. For `Head`, written as title, crumb,
        // subtitle, it goes 0, 2, and then subtitle with place 1 is out of order. It does not go
        // back down, so later members are still measured against crumb.
        std::size_t at = 0;
        const Arg* previous = nullptr;
        for (const auto& member : owner.members) {
            auto found = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.name == member.key; });
            if (found == args.end()) {
                problem(member.line, member.column, "unknown member `" + member.key + "` in " + what);
                // An unknown name has no place and no type, so neither its order nor its value is
                // checked, and it does not count for the members after it.
                continue;
            }
            if (member.quoted != quoted) {
                problem(member.line, member.column, "the name `" + member.key + "` in " + what + (quoted ? " must be quoted" : " must be bare"));
            }
            auto index = static_cast<std::size_t>(found - args.begin());
            if (index < at && previous) {
                problem(member.line, member.column, "in " + what + " `" + member.key + "` is written before `" +
                                                        std::string(previous->name) + "`, not after it");
            }
            at = std::max(at, index);
            previous = &*found;
            check_value(member.value, found->type, std::string(owner_name) + "'s `" + member.key + "`");
        }
        for (const auto& arg : args) {
            // There is no member to point at, so the problem is placed at the owner's beginning.
            if (arg.required && !owner.member(arg.name)) problem(owner, what + " without `" + std::string(arg.name) + "`");
        }
    }

    // Tells whether the kind is right and reports it if not. Callers look at the content only when
    // this gives true, so a wrong kind does not bring a second problem about the content.
    bool expect_kind(const RfwValue& value, Kind kind, const std::string& what) {
        if (value.kind == kind) return true;
        // A whole number in place of a double gets a message with the correction in it: 190 is
        // told that 190.0 belongs there.
        if (kind == Kind::decimal && value.kind == Kind::integer) {
            problem(value, what + " is the whole number " + value.text + " where the double " + value.text + ".0 belongs");
        } else {
            problem(value, what + " is " + kind_name(value.kind) + " where " + kind_name(kind) + " belongs");
        }
        return false;
    }

    // Goes down through lists, maps and events and back into check_children for nested widgets.
    // `what` grows on the way, so a message names the place, as in "an item of Chart's `labels`".
    void check_value(const RfwValue& value, Type type, const std::string& what) {
        switch (type) {
        case Type::text:
            expect_kind(value, Kind::text, what);
            break;
        case Type::nonempty_text:
            if (expect_kind(value, Kind::text, what) && value.text.empty()) problem(value, what + " is empty; an empty one is left out");
            break;
        case Type::true_word:
            if (expect_kind(value, Kind::boolean, what) && !value.flag) problem(value, what + " is false; it is left out instead");
            break;
        case Type::boolean:
            expect_kind(value, Kind::boolean, what);
            break;
        case Type::whole_double:
            if (expect_kind(value, Kind::decimal, what) && !std::regex_match(value.text, whole_double_form)) {
                problem(value, what + " is " + value.text + "; whole numbers are written with \".0\" and nothing else");
            }
            break;
        case Type::children:
            if (expect_kind(value, Kind::list, what)) check_children(value, what);
            break;
        case Type::crumb:
            if (expect_kind(value, Kind::map, what)) check_map(value, crumb_shape);
            break;
        case Type::event:
        case Type::one_field_event:
        case Type::open_event:
            if (expect_kind(value, Kind::event, what)) check_event(value, type, what);
            break;
        case Type::chart_kind:
            if (expect_kind(value, Kind::text, what) && value.text != "bars") problem(value, what + " is not \"bars\"");
            break;
        case Type::labels:
        case Type::texts:
            check_list(value, what, [&](const RfwValue& item) { check_value(item, Type::text, "an item of " + what); });
            break;
        case Type::doubles:
            check_list(value, what, [&](const RfwValue& item) { check_value(item, Type::whole_double, "a value of " + what); });
            break;
        case Type::series:
            check_maps(value, what, series_shape);
            break;
        case Type::columns:
            // Written out rather than left to check_maps, because a column has one rule beyond its
            // shape: the kind "text" is the default and must be left out.
            check_list(value, what, [&](const RfwValue& item) {
                if (!expect_kind(item, Kind::map, "a column")) return;
                check_map(item, column_shape);
                if (item.text_of("kind") == "text") problem(item, "a column of kind \"text\" is written without its kind");
            });
            break;
        case Type::rows:
            check_maps(value, what, row_shape);
            break;
        case Type::options:
            check_maps(value, what, option_shape);
            // The kind is asked again because check_maps reports a value that is no list but does
            // not tell its caller.
            if (value.kind == Kind::list && value.items.empty()) problem(value, "a `Choice` without options; a soft `Note` stands instead");
            break;
        }
    }

    template <typename Each>
    void check_list(const RfwValue& value, const std::string& what, Each each) {
        if (!expect_kind(value, Kind::list, what)) return;
        for (const auto& item : value.items) each(item);
    }

    // A list whose every item is a map of the shape.
    void check_maps(const RfwValue& value, const std::string& what, const MapShape& shape) {
        check_list(value, what, [&](const RfwValue& item) {
            if (expect_kind(item, Kind::map, std::string(shape.what))) check_map(item, shape);
        });
    }

    void check_map(const RfwValue& map, const MapShape& shape) {
        check_members(map, shape.what, shape.quoted, shape.members, std::string(shape.what));
    }

    // An "open" event carries exactly the area; any other names an action, noun.verb.
    void check_event(const RfwValue& event, Type type, const std::string& what) {
        for (const auto& field : event.members) {
            // A bare name is reported at the field itself, and its value is still checked.
            if (!field.quoted) problem(field.line, field.column, "the event field `" + field.key + "` is written bare; field names are quoted");
            check_value(field.value, Type::text, "the event field `" + field.key + "`");
        }
        if (event.text == "open") {
            if (event.members.size() != 1 || event.members[0].key != "area") {
                problem(event, "an \"open\" event carries exactly one field, \"area\"");
            }
        } else {
            if (!std::regex_match(event.text, action_name_form)) {
                problem(event, "the event name \"" + event.text + "\" is neither \"open\" nor an action's name");
            }
            // The caller's type narrows the event: `queue.pause` is a proper action name, yet in a
            // crumb or a table row it is reported here.
            if (type == Type::open_event) problem(event, what + " opens an area: its event is \"open\"");
        }
        if (type == Type::one_field_event && event.members.size() != 1) problem(event, what + " sends exactly one field");
    }

    void check_chart(const RfwValue& chart) {
        const RfwValue* labels = chart.member("labels");
        const RfwValue* series = chart.member("series");
        // A missing or wrongly typed member has been reported by check_members already, so there
        // is nothing to compare.
        if (!labels || !series || labels->kind != Kind::list || series->kind != Kind::list) return;
        if (series->items.size() != 3) problem(*series, "a `Chart` has three series, not " + std::to_string(series->items.size()));
        for (const auto& one : series->items) {
            const RfwValue* values = one.member("values");
            // Each series needs one value per label: with 7 labels, a series of 6 values is
            // reported at its list.
            if (values && values->kind == Kind::list && values->items.size() != labels->items.size()) {
                problem(*values, "a series with " + std::to_string(values->items.size()) + " values for " +
                                     std::to_string(labels->items.size()) + " labels");
            }
        }
    }

    // What may stand between two tokens of one line: nothing, except one blank after a comma or a
    // colon, after `event` and after an event's name, and inside braces.
    static std::string_view wanted_gap(const Token& before, const Token& token) {
        // The order of these rules matters, since the first that fits decides. Empty braces keep
        // two blanks, `{  }`. An event comes out as `event "open" { "area": "x" }`: a blank after
        // `event`, after the name and inside both braces, none before the colon and one after it.
        if (rfw::is_punct(before, '{')) return rfw::is_punct(token, '}') ? "  " : " ";
        if (rfw::is_punct(token, '}')) return " ";
        // Stands before the rule for commas and colons, so a closing bracket directly after a
        // comma takes no blank.
        if (token.kind == TokenKind::punct && std::string_view(",:)]").find(token.source[0]) != std::string_view::npos) return "";
        if (rfw::is_punct(before, ',') || rfw::is_punct(before, ':')) return " ";
        if (before.kind == TokenKind::identifier && before.source == "event" && token.kind == TokenKind::text) return " ";
        if (before.kind == TokenKind::text && rfw::is_punct(token, '{')) return " ";
        return "";
    }

    void check_spacing(std::size_t first, std::size_t last) {
        // Begins at 1 at the earliest because each token is compared with the one before it.
        for (std::size_t i = std::max<std::size_t>(first, 1); i <= last && i < tokens_.size(); ++i) {
            const Token& t = tokens_[i];
            // Line breaks and indentation are judged by check_lines and check_widget; this pass
            // looks at gaps within a line.
            if (t.gap.find('\n') != std::string::npos) continue;
            auto wanted = wanted_gap(tokens_[i - 1], t);
            if (t.gap != wanted) {
                problem(t.line, t.column, "\"" + t.gap + "\" before " + rfw::describe(t) + " where \"" + std::string(wanted) + "\" belongs");
            }
        }
    }

    std::string_view text_;
    const std::vector<Token>& tokens_;
    std::vector<WidgetTextProblem>& problems_;
    // Line number of each widget line of the body: true for an opening line, false for a leaf.
    std::map<std::size_t, bool> line_kind_;
};

// Adds a widget before the widgets inside it, so the result is in the order of the text. The
// pointers lead into the given list and hold as long as it is neither changed nor destroyed.
void collect(const std::vector<RfwValue>& widgets, std::string_view name, std::vector<const RfwValue*>& out) {
    for (const auto& widget : widgets) {
        if (widget.kind != Kind::call) continue;
        if (widget.text == name) out.push_back(&widget);
        collect(widget.children(), name, out);
    }
}

}  // namespace

// Gives the first member with the key, or null. The pointer leads into this value and is valid no
// longer than its members are.
const RfwValue* RfwValue::member(std::string_view key) const {
    for (const auto& m : members) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

std::string RfwValue::text_of(std::string_view key) const {
    const RfwValue* value = member(key);
    if (!value) return "(absent)";
    if (value->kind != Kind::text) return "(not a text)";
    return value->text;
}

const std::vector<RfwValue>& RfwValue::children() const {
    // A shared empty list, so the reference returned is valid for leaves and for widgets whose
    // `children` is not a list, and callers can loop without asking.
    static const std::vector<RfwValue> none;
    const RfwValue* list = member("children");
    return list && list->kind == Kind::list ? list->items : none;
}

std::string WidgetTextReading::describe() const {
    std::string out;
    for (const auto& p : problems) out += "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": " + p.what + "\n";
    return out;
}

// The tokenizer, the parser and the checks all write into the one problem list, so a single
// reading shows everything that was found. The tokens stay in this function; the indices in the
// returned widgets have no list to refer to afterwards, while lines and columns keep their
// meaning.
WidgetTextReading read_widget_text(std::string_view text) {
    WidgetTextReading reading;
    auto tokens = rfw::tokenize(text, reading.problems);
    auto library = rfw::parse_library(tokens, reading.problems);
    Dialect dialect(text, tokens, reading.problems);
    dialect.check_frame();
    dialect.check_lines();
    dialect.check_library(library, reading.widgets);
    // Puts the findings of the separate passes into the order of the text. The sort is stable, so
    // problems at the same position stay in the order in which they were found.
    std::stable_sort(reading.problems.begin(), reading.problems.end(), [](const auto& a, const auto& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return reading;
}

// The pointers lead into the reading, so it has to be kept in a variable for as long as they are
// used; a temporary passed here would leave them dangling.
std::vector<const RfwValue*> find_widgets(const WidgetTextReading& reading, std::string_view name) {
    std::vector<const RfwValue*> out;
    collect(reading.widgets, name, out);
    return out;
}

// Each line of the body, the last one included, must bring its own line end, as in in_root("
// Rule(),\n"). Otherwise the closing `]);` lands on the body's last line and check_frame reports
// it.
std::string in_root(std::string_view body) {
    return std::string(frame_head) + std::string(body) + std::string(frame_tail);
}

::testing::AssertionResult widget_text_ok(std::string_view text) {
    auto reading = read_widget_text(text);
    if (reading.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen text is not well-formed:\n" << reading.describe() << "in:\n" << text;
}

void expect_widget_text_ok(std::string_view text) { EXPECT_TRUE(widget_text_ok(text)); }

std::vector<std::string> check_surface_reply(std::string_view body) {
    std::vector<std::string> problems;
    // The ordered type keeps the members as they were written; plain nlohmann::json sorts them by
    // name, and the order check below would have nothing to find.
    nlohmann::ordered_json reply;
    try {
        reply = nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        // Text that is no JSON ends the check with this one problem, as there are no members to
        // look at.
        return {std::string("the reply is not JSON: ") + e.what()};
    }
    if (!reply.is_object()) return {"the reply is not a JSON object"};
    static const std::vector<std::string> known = {"data", "live", "rail", "said", "who", "widgets"};
    std::string previous;
    for (const auto& [name, value] : reply.items()) {
        if (std::find(known.begin(), known.end(), name) == known.end()) problems.push_back("an unknown member \"" + name + "\"");
        if (!previous.empty() && name < previous) problems.push_back("\"" + name + "\" after \"" + previous + "\": members go in the order of their names");
        // Each name is compared with the one directly before it, unknown ones included. With data,
        // said, rail the problem is reported at rail.
        previous = name;
    }
    if (!reply.contains("widgets") || !reply["widgets"].is_string()) {
        problems.push_back("no \"widgets\" text");
    } else {
        auto reading = read_widget_text(reply["widgets"].get<std::string>());
        for (const auto& p : reading.problems) {
            // Lines and columns count within the widget text, not within the JSON body around it.
            problems.push_back("widgets, line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": " + p.what);
        }
    }
    // A missing `data` and one with any content give the same problem.
    if (!reply.contains("data") || reply["data"] != nlohmann::ordered_json::object()) problems.push_back("\"data\" is not an empty object");
    bool rail = reply.contains("rail");
    if (rail != reply.contains("live")) problems.push_back("\"rail\" and \"live\" come together or not at all");
    if (reply.contains("live") && !reply["live"].is_boolean()) problems.push_back("\"live\" is not true or false");
    if (reply.contains("said") && !rail) problems.push_back("\"said\" without a rail");
    for (const char* name : {"said", "who"}) {
        if (reply.contains(name) && !reply[name].is_string()) problems.push_back(std::string("\"") + name + "\" is not a text");
    }
    return problems;
}

::testing::AssertionResult surface_reply_ok(const nlohmann::json& reply) {
    std::string body;
    try {
        // dump throws on a string that is not valid UTF-8, and the catch turns that into a failed
        // assertion with its reason. The default json type writes its members sorted by name, so
        // through this way the order rule is met; a body checked as it was sent goes to
        // check_surface_reply.
        body = reply.dump();
    } catch (const nlohmann::json::exception& e) {
        return ::testing::AssertionFailure() << "the reply cannot be written as JSON: " << e.what();
    }
    auto problems = check_surface_reply(body);
    if (problems.empty()) return ::testing::AssertionSuccess();
    // The failure is filled step by step, so a single run shows every problem and then the whole
    // body.
    auto failure = ::testing::AssertionFailure() << "the surface reply is not well-formed:\n";
    for (const auto& p : problems) failure << p << "\n";
    return failure << "in: " << body;
}

void expect_surface_reply_ok(const nlohmann::json& reply) { EXPECT_TRUE(surface_reply_ok(reply)); }

}  // namespace quolix::testing
