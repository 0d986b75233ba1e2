/*
 * Reads the text of an Asterisk extensions.conf and walks one call through it without Asterisk,
 * telling in words where the call ends up. The constructor sorts the lines into contexts, their
 * extensions and the labelled steps of each; incoming and dialled then start follow in a fixed
 * context. follow picks an extension with find, runs its steps one after another, and lets
 * Variables expand texts and judge conditions while time_matches judges the time checks. What the
 * call meets on the way is collected and put before its end. A walk does not change the plan, so
 * one object serves many calls.
 */
#include "support/dial_plan_walk.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/text.hpp"

namespace quolix::testing {
namespace {

// The position is the value that time checks compare, so the order matters: "mon-fri" is 1 to 5.
constexpr std::array<std::string_view, 7> weekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
// Positions again, counted from 0: "jan" is 0 and "dec" is 11.
constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// The caller of every walked call.
constexpr std::string_view caller = "0301234567";

// "App(argument)" as its application and argument; a text without brackets is all application.
DialPlanWalk::Step step_of(std::string_view text, std::string_view label = {}) {
    // The first "(" and the final ")" bound the argument, so brackets inside stay in it:
    // "Set(A=${LEN(x)})" gives "Set" and "A=${LEN(x)}".
    const std::size_t open = text.find('(');
    // An empty text has no "(" and so never reaches back().
    if (open == std::string_view::npos || text.back() != ')') return {std::string(text), "", std::string(label)};
    return {std::string(text.substr(0, open)), std::string(text.substr(open + 1, text.size() - open - 2)),
            std::string(label)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Asterisk's extension patterns: "_" then digits, X, Z, N, [..], "." (one or more) and "!" (none
// or more); a "-" is only for the eye. A name without "_" matches itself alone.
bool pattern_matches(std::string_view pattern, std::string_view number) {
    if (!starts_with(pattern, "_")) return pattern == number;
    // Counts the characters of the number used up so far; a pattern element other than "-", "."
    // and "!" takes one.
    std::size_t at = 0;
    for (std::size_t p = 1; p < pattern.size(); ++p) {
        const char c = pattern[p];
        if (c == '-') continue;
        // At least one character has to be left: "_0." matches "01" but not "0".
        if (c == '.') return at < number.size();
        if (c == '!') return true;
        if (at >= number.size()) return false;
        const char n = number[at++];
        if (c == 'X' || c == 'x') {
            if (!is_digit(n)) return false;
        } else if (c == 'Z' || c == 'z') {
            if (!is_digit(n) || n == '0') return false;
        } else if (c == 'N' || c == 'n') {
            if (!is_digit(n) || n < '2') return false;
        } else if (c == '[') {
            const std::size_t close = pattern.find(']', p);
            if (close == std::string_view::npos) return false;
            if (pattern.substr(p + 1, close - p - 1).find(n) == std::string_view::npos) return false;
            // The loop's own step then moves past the bracket.
            p = close;
        } else if (c != n) {
            return false;
        }
    }
    // Digits left over are a mismatch: "_0XX" matches "012" but not "0123".
    return at == number.size();
}

// How specific a pattern is, element by element, as Asterisk orders the patterns that match: a
// digit before a set, a smaller set before a larger one, "." and "!" last; a name that is not a
// pattern before every pattern.
std::vector<int> specificity(std::string_view pattern) {
    // Lists compare element by element, and the empty one comes before any other, which puts a
    // plain name first.
    if (!starts_with(pattern, "_")) return {};
    // The leading 1 keeps a pattern's list from being empty. "_0N." gives 1, 1, 8, 11 and "_0X."
    // gives 1, 1, 10, 11, so the first is the more specific.
    std::vector<int> weights = {1};
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '-') continue;
        if (c == '[') {
            const std::size_t close = pattern.find(']', i);
            weights.push_back(static_cast<int>(close - i - 1));
            i = close;
        } else if (c == 'N' || c == 'n') {
            weights.push_back(8);
        } else if (c == 'Z' || c == 'z') {
            weights.push_back(9);
        } else if (c == 'X' || c == 'x') {
            weights.push_back(10);
        } else if (c == '.' || c == '!') {
            weights.push_back(c == '.' ? 11 : 12);
        } else {
            weights.push_back(1);
        }
    }
    return weights;
}

// Where a value of a time field lies among the names, or the number itself.
std::optional<int> field_value(std::string_view text, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<int>(i);
    }
    // At most four digits reach std::stoi, so it can neither throw nor overflow. A leading zero
    // does no harm: "08" is 8.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
    return std::stoi(std::string(text));
}

// One field of a time check: "*", a value, a range (which may wrap round) or a list joined by '&'.
bool field_matches(std::string_view field, int value, std::span<const std::string_view> names) {
    if (field == "*") return true;
    for (const std::string& item : split(field, '&')) {
        // Without a dash the position is npos, so the first substr takes the whole item, and `to`
        // equals `from`.
        const std::size_t dash = item.find('-');
        const std::optional<int> from = field_value(std::string_view(item).substr(0, dash), names);
        const std::optional<int> to =
            dash == std::string::npos ? from : field_value(std::string_view(item).substr(dash + 1), names);
        // An item that cannot be read is passed over; the others in the list still count.
        if (!from || !to) continue;
        // A range whose start lies after its end wraps round: "fri-mon" is 5 to 1 and holds for 5,
        // 6, 0 and 1.
        if (*from <= *to ? (value >= *from && value <= *to) : (value >= *from || value <= *to)) return true;
    }
    return false;
}

// Minutes since midnight, so that times compare as plain numbers: "08:30" is 510.
std::optional<int> minutes_of(std::string_view time) {
    const std::size_t colon = time.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<int> hour = field_value(time.substr(0, colon), {});
    const std::optional<int> minute = field_value(time.substr(colon + 1), {});
    if (!hour || !minute) return std::nullopt;
    return *hour * 60 + *minute;
}

// The closing brace of the "${" whose "{" stands at `open`; npos when it has none.
std::size_t closing_brace(std::string_view text, std::size_t open) {
    // Counts from the brace at `open`, so inner pairs are stepped over: in "${A${B}}" with `open`
    // at 1, the brace at 6 only brings the depth back to 1 and the one at 7 is the answer.
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '{') ++depth;
        if (text[at] == '}' && --depth == 0) return at;
    }
    return std::string_view::npos;
}

// What FILTER(allowed,text) keeps: the characters of `text` that `allowed` names, where "a-z"
// names a range.
std::string filtered(std::string_view allowed, std::string_view text) {
    std::string keep;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        // A "-" names a range only between two characters; at the start or end of the list it
        // stands for itself. "0-9+" keeps the digits and the plus sign.
        if (i + 2 < allowed.size() && allowed[i + 1] == '-') {
            for (char c = allowed[i]; c <= allowed[i + 2]; ++c) keep += c;
            i += 2;
        } else {
            keep += allowed[i];
        }
    }
    std::string out;
    for (char c : text) {
        if (keep.find(c) != std::string::npos) out += c;
    }
    return out;
}

// The dial-plan functions the routing uses on values at call time, given their expanded
// argument: FILTER, LEN, IF and URIENCODE. None for any other text.
std::optional<std::string> call_function(std::string_view text) {
    // The argument runs from the first "(" to the last character, so brackets within it belong to
    // it.
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || !text.ends_with(")")) return std::nullopt;
    const std::string_view name = text.substr(0, open);
    const std::string_view argument = text.substr(open + 1, text.size() - open - 2);
    if (name == "LEN") return std::to_string(argument.size());
    if (name == "URIENCODE") return percent_encode(argument);
    if (name == "FILTER") {
        const std::size_t comma = argument.find(',');
        // Without a comma there is no text to filter, so the result is empty rather than none.
        if (comma == std::string_view::npos) return std::string();
        return filtered(argument.substr(0, comma), argument.substr(comma + 1));
    }
    if (name == "IF") {
        const std::size_t ask = argument.find('?');
        const std::string_view condition = trim(argument.substr(0, ask));
        const std::string_view branches = ask == std::string_view::npos ? "" : argument.substr(ask + 1);
        const std::size_t colon = branches.find(':');
        // The argument is expanded already, so the condition is judged as text: "1?x:y" gives "x",
        // while "0?x:y" and "?x:y" give "y".
        const bool holds = !condition.empty() && condition != "0";
        if (holds) return std::string(branches.substr(0, colon));
        // With no ":" there is no second branch, and a condition that fails gives an empty text.
        return colon == std::string_view::npos ? std::string() : std::string(branches.substr(colon + 1));
    }
    return std::nullopt;
}

// "a op b" of two whole numbers, for op one of = != < >; false for anything else.
bool compares(std::string_view text) {
    // The operator has to stand between blanks: "3 > 2" makes three words, "3>2" only one, which
    // counts as false.
    const std::vector<std::string> words = split(collapse_whitespace(text), ' ');
    if (words.size() != 3) return false;
    try {
        const long a = std::stol(words[0]);
        const long b = std::stol(words[2]);
        if (words[1] == "=") return a == b;
        if (words[1] == "!=") return a != b;
        if (words[1] == "<") return a < b;
        if (words[1] == ">") return a > b;
    } catch (const std::exception&) {
    }
    // Also reached when std::stol throws on a word that is not a number, such as one left empty by
    // an unset variable.
    return false;
}

// The variables of one call and the expressions the routing writes with them.
struct Variables {
    // Keyed by the text as the plan writes it, so "CALLERID(num)" is a name like any other.
    std::map<std::string, std::string> values;

    // ${NAME}, ${NAME:offset} and ${NAME:offset:length}; an unknown name is empty. The functions
    // of call_function are called.
    std::string expand(std::string_view text) const {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            if (text.substr(at).starts_with("${")) {
                const std::size_t close = closing_brace(text, at + 1);
                if (close != std::string_view::npos) {
                    // Expanded from the inside out, so a name may be put together from other
                    // values: with B at 1, "${A${B}}" reads A1.
                    const std::string inner = expand(text.substr(at + 2, close - at - 2));
                    // A variable stored under exactly this text goes before the function of that
                    // form.
                    if (auto called = call_function(inner); called && !values.contains(inner)) {
                        out += *called;
                        at = close + 1;
                        continue;
                    }
                    const std::vector<std::string> parts = split(inner, ':');
                    const auto found = values.find(parts[0]);
                    std::string value = found == values.end() ? std::string() : found->second;
                    if (parts.size() > 1) {
                        // Capping the offset at the length keeps substr from throwing. With
                        // "0301234567" an offset of 1 gives "301234567", and ":0:3" gives "030".
                        // Both parts have to be numbers, since std::stoul throws on other text.
                        const std::size_t offset = std::min(value.size(), std::stoul(parts[1]));
                        value = value.substr(offset, parts.size() > 2 ? std::stoul(parts[2]) : std::string::npos);
                    }
                    out += value;
                    at = close + 1;
                    continue;
                }
            }
            // Plain characters land here, and so does a "${" that is never closed, which is copied
            // as it stands.
            out += text[at++];
        }
        return out;
    }

    // "$[...]" comparing quoted texts by = or !=, the comparisons joined by |, or two whole
    // numbers; any other text is true when it expands to something other than "" or "0".
    bool condition(std::string_view text) const {
        text = trim(text);
        if (!text.starts_with("$[")) {
            const std::string value = expand(text);
            return !value.empty() && value != "0";
        }
        // Takes off the two characters in front and the one behind, hence the length less 3.
        if (text.starts_with("$[") && text.ends_with("]")) text = text.substr(2, text.size() - 3);
        // Whether texts or numbers are compared is decided before expansion, by the quotes the
        // plan itself writes.
        if (text.find('"') == std::string_view::npos) return compares(expand(text));
        for (const std::string& part : split(expand(text), '|')) {
            // Cutting at the quotes turns "a" = "b" into five parts: what stands before, a, the
            // operator, b and what stands after. A part with fewer is no comparison and is passed
            // over.
            const std::vector<std::string> quoted = split(part, '"');
            if (quoted.size() < 5) continue;
            const std::string_view op = trim(quoted[2]);
            if ((op == "=" && quoted[1] == quoted[3]) || (op == "!=" && quoted[1] != quoted[3])) return true;
        }
        return false;
    }

    // Set(NAME=value); a value asked of the server over HTTP stays empty, as when it is slow.
    void set(std::string_view assignment) {
        // Only the first "=" separates, so the value may hold more of them.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view value = assignment.substr(equals + 1);
        values[std::string(assignment.substr(0, equals))] =
            value.find("${CURL(") != std::string_view::npos ? std::string() : expand(value);
    }

    // The application an ExecIf or ExecIfTime runs: only Set changes where the call goes.
    void run(std::string_view application) {
        const DialPlanWalk::Step inner = step_of(application);
        if (inner.app == "Set") set(inner.argument);
    }
};

std::string joined(const std::vector<std::string>& things) {
    std::string out;
    for (const std::string& thing : things) out += (out.empty() ? "" : ", ") + thing;
    return out;
}

}  // namespace

// The spec has four fields, times, weekdays, days of the month and months, as in
// "08:00-16:59,mon-fri,*,*"; all of them have to hold, and any other number of fields matches
// nothing.
bool time_matches(std::string_view spec, const CallMoment& when) {
    const std::vector<std::string> fields = split(spec, ',');
    if (fields.size() != 4) return false;
    if (fields[0] != "*") {
        const std::size_t dash = fields[0].find('-');
        const std::optional<int> from = minutes_of(std::string_view(fields[0]).substr(0, dash));
        const std::optional<int> to =
            dash == std::string::npos ? from : minutes_of(std::string_view(fields[0]).substr(dash + 1));
        // Asterisk counts the end minute in: 08:00-16:59 is open at 16:59 and closed at 17:00.
        const int now = when.hour * 60 + when.minute;
        if (!from || !to || now < *from || now > *to) return false;
    }
    const auto weekday = static_cast<int>(std::find(weekdays.begin(), weekdays.end(), when.weekday) - weekdays.begin());
    const auto month = static_cast<int>(std::find(months.begin(), months.end(), when.month) - months.begin());
    // The day of the month has no names to look up, so only numbers count there.
    return field_matches(fields[1], weekday, weekdays) && field_matches(fields[2], when.day, {}) &&
           field_matches(fields[3], month, months);
}

DialPlanWalk::DialPlanWalk(std::string_view extensions_conf) {
    // The section being filled; while it is null, before the first section header, lines are
    // ignored.
    std::vector<Extension>* context = nullptr;
    std::string current;
    for (const std::string& raw : split(extensions_conf, '\n')) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = std::string(line.substr(1, line.size() - 2));
            // Creates the context even if no line follows, and a header that comes again goes on
            // filling the same one.
            context = &contexts_[current];
            continue;
        }
        if (!context) continue;
        if (starts_with(line, "include => ")) {
            includes_[current].emplace_back(trim(line.substr(11)));
        } else if (starts_with(line, "exten => ")) {
            const std::string_view rest = line.substr(9);
            const std::size_t first = rest.find(',');
            // Without a first comma, `first` + 1 wraps to 0 and this search finds nothing either,
            // which the next check catches.
            const std::size_t second = rest.find(',', first + 1);
            if (first == std::string_view::npos || second == std::string_view::npos) continue;
            // The priority between the two commas is not kept: "exten => 100,1,Answer()" becomes
            // the pattern "100" with Answer as its first step.
            context->push_back({std::string(rest.substr(0, first)), {step_of(rest.substr(second + 1))}});
        } else if (starts_with(line, "same => n") && !context->empty()) {
            // Belongs to the extension opened last, so a "same" line before any "exten" in its
            // context is ignored. "same => n(done),Hangup()" gives the label "done" and the step
            // Hangup.
            std::string_view rest = line.substr(9);
            std::string_view label;
            if (starts_with(rest, "(")) {
                const std::size_t close = rest.find(')');
                label = rest.substr(1, close - 1);
                rest = rest.substr(close + 1);
            }
            if (starts_with(rest, ",")) rest.remove_prefix(1);
            context->back().steps.push_back(step_of(rest, label));
        }
    }
}

// Gives the most specific match in the context itself, and turns to the includes only when it has
// none. Those are tried in their order and the first that matches wins, however specific a later
// one would be. The pointer leads into contexts_.
const DialPlanWalk::Extension* DialPlanWalk::find(const std::string& context, const std::string& number,
                                                   int depth) const {
    const Extension* extension = nullptr;
    const auto found = contexts_.find(context);
    if (found != contexts_.end()) {
        for (const Extension& candidate : found->second) {
            if (!pattern_matches(candidate.pattern, number)) continue;
            // Only a strictly more specific pattern replaces the one held, so of two equals the
            // earlier stays.
            if (!extension || specificity(candidate.pattern) < specificity(extension->pattern)) extension = &candidate;
        }
    }
    const auto included = includes_.find(context);
    // The depth limit ends the search when contexts include each other in a ring.
    if (extension || depth > 8 || included == includes_.end()) return extension;
    for (const std::string& other : included->second) {
        if (const Extension* match = find(other, number, depth + 1)) return match;
    }
    return nullptr;
}

std::string DialPlanWalk::incoming(std::string_view number, const CallMoment& when) const {
    return follow("quolix-inbound", std::string(number), when);
}

// Passes a default CallMoment, which is what the time checks met on this way are judged by.
std::string DialPlanWalk::dialled(std::string_view number) const {
    return follow("quolix-internal", std::string(number), CallMoment{});
}

// Keeps the place of the call in `context`, `number`, `extension` and `at`, the step to run next.
// The first jump sets `extension`, and a jump that fails ends the walk, so the loop does not meet
// a null one.
std::string DialPlanWalk::follow(std::string context, std::string number, const CallMoment& when) const {
    Variables vars;
    vars.values["CALLERID(num)"] = caller;
    std::vector<std::string> met;
    const Extension* extension = nullptr;
    std::size_t at = 0;

    // Goes to "context,exten,priority", "exten,priority" or a label of the extension it is in.
    const auto jump = [&](std::string_view target) -> std::optional<std::string> {
        // Expanded before it is cut, so a variable may supply several of the parts at once.
        const std::vector<std::string> parts = split(vars.expand(target), ',');
        const auto to_label = [&](std::string_view label) -> std::optional<std::string> {
            // Priority 1 is the first step, whether or not it has a label. Success is an empty
            // optional; a text says why the jump failed.
            if (label == "1") {
                at = 0;
                return std::nullopt;
            }
            for (std::size_t i = 0; i < extension->steps.size(); ++i) {
                if (extension->steps[i].label == label) {
                    at = i;
                    return std::nullopt;
                }
            }
            return "no label " + std::string(label) + " in " + context + " for " + number;
        };
        if (parts.size() == 1) return to_label(parts[0]);
        if (parts.size() == 3) context = parts[0];
        // The last part but one is the extension both in "quolix-closed,s,1" and in "t,1".
        number = parts[parts.size() - 2];
        extension = find(context, number);
        const auto found = contexts_.find(context);
        if (!extension && found != contexts_.end()) {
            // As Asterisk does, a number the context does not have goes to its "i" extension.
            for (const Extension& candidate : found->second) {
                // Only a jump to priority 1 falls back like this; one to a label in a missing
                // extension is reported as lost.
                if (candidate.pattern == "i" && parts.back() == "1") {
                    extension = &candidate;
                    // Has to come before `number` becomes "i", or the number that was dialled
                    // would be gone.
                    vars.values["INVALID_EXTEN"] = number;
                    number = "i";
                }
            }
        }
        if (!extension) return "nothing in " + context + " for " + number;
        // Set after the fallback, so in an "i" extension it reads "i" and the number is found in
        // INVALID_EXTEN.
        vars.values["EXTEN"] = number;
        return to_label(parts.back());
    };
    // What the call came to: what it met on the way, then the end.
    const auto ends = [&](std::string end) {
        met.push_back(std::move(end));
        return joined(met);
    };

    if (auto lost = jump(context + "," + number + ",1")) return *lost;
    // The bound ends plans whose jumps form a loop.
    for (int steps = 0; steps < 1000; ++steps) {
        if (at >= extension->steps.size()) return ends("runs out in " + context + " for " + number);
        // Moves on before the step runs, so a jump made by the step overrides the position. `step`
        // stays good after such a jump, because it refers into the plan, which does not change.
        const Step& step = extension->steps[at++];
        const std::string_view argument = step.argument;
        std::optional<std::string> lost;
        if ((step.app == "GoSub" || step.app == "Gosub") &&
            (argument.starts_with("quolix-ring,") || argument.starts_with("quolix-wait,"))) {
            // A ring group's or queue's routine rings its members.
            return ends("rings " + number);
        } else if (step.app == "NoOp" || step.app == "Answer" || step.app == "Progress" || step.app == "GoSub" ||
                   step.app == "Gosub") {
            // Neither changes where the call goes: the other GoSubs wake, record and show a caller.
        } else if (step.app == "Set") {
            vars.set(argument);
        } else if (step.app == "ExecIf") {
            const bool expression = argument.starts_with("$[");
            // Looks for "]?" because a "?" may stand inside the expression, and adds 1 to land on
            // the "?" itself: in "$[1 = 1]?Set(A=1)" the bracket is at 7 and `ask` is 8.
            const std::size_t ask = expression ? argument.find("]?") + 1 : argument.find('?');
            if (vars.condition(argument.substr(0, ask))) {
                const std::string_view application = argument.substr(ask + 1);
                if (application.starts_with("Playback(")) {
                    // Noted here because `run` carries out nothing but Set.
                    met.push_back("plays " + vars.expand(step_of(application).argument));
                } else {
                    vars.run(application);
                }
            }
        } else if (step.app == "ExecIfTime") {
            const std::size_t ask = argument.find('?');
            if (time_matches(argument.substr(0, ask), when)) vars.run(argument.substr(ask + 1));
        } else if (step.app == "GotoIf") {
            // Here `ask` is the place of the "]", which still belongs to the condition; the
            // branches start two further on.
            const std::size_t ask = argument.find("]?");
            const std::vector<std::string> branches = split(argument.substr(ask + 2), ':');
            if (vars.condition(argument.substr(0, ask + 1))) {
                lost = jump(branches[0]);
            } else if (branches.size() > 1) {
                // Without a second branch a condition that fails leaves the call at the next step.
                lost = jump(branches[1]);
            }
        } else if (step.app == "GotoIfTime") {
            const std::size_t ask = argument.find('?');
            if (time_matches(argument.substr(0, ask), when)) lost = jump(argument.substr(ask + 1));
        } else if (step.app == "Goto") {
            lost = jump(argument);
        } else if (step.app == "Background") {
            met.push_back("plays " + vars.expand(argument));
        } else if (step.app == "WaitExten") {
            // Nobody presses a key.
            lost = jump("t,1");
        } else if (step.app == "Dial") {
            // In these two contexts the number itself names who rings, so it is given instead of
            // the dialled channel.
            if (context == "quolix-dial" || context == "quolix-extension") return ends("rings " + number);
            // Cut at the first comma before expansion, so only the destination is told, and a
            // comma within a value stays part of it.
            return ends("dials " + vars.expand(split(argument, ',').front()));
        } else if (step.app == "Queue") {
            return ends("rings " + number);
        } else if (step.app == "Playback") {
            // The announcement of the closed context counts as the end of the call; elsewhere a
            // Playback is only something met on the way.
            if (context == "quolix-closed") return ends("closed: plays " + vars.expand(argument));
            met.push_back("plays " + vars.expand(argument));
        } else if (step.app == "Hangup") {
            return ends("hangs up in " + context);
        } else {
            return ends("cannot run " + step.app + " in " + context);
        }
        // The reason a jump failed becomes the end, after whatever the call had met before it.
        if (lost) return ends(*lost);
    }
    return ends("goes round in circles");
}

}  // namespace quolix::testing
