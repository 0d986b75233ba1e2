#pragma once
// Follows a call through a rendered extensions.conf as Asterisk would, for the few applications
// the routing writes on the way to where a call ends: a number coming in from a trunk at a given
// moment of the week (its schedule's days off and hours judged as GotoIfTime and ExecIfTime judge
// them), or a number dialled at a handset, out to the trunk that carries it. What the call meets
// is told as one text: "rings 201", "closed: plays quolix/closed", "dials PJSIP/112@main-line".

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "asterisk/dial_patterns.hpp"
#include "core/text.hpp"

namespace quolix::web::testing {

// A moment of the week as Asterisk's time checks see it.
struct CallMoment {
    std::string weekday;  // "mon" ... "sun"
    int day = 1;          // of the month
    std::string month;    // "jan" ... "dec"
    int minute = 0;       // of the day: 9 * 60 for 09:00
};

class DialPlanWalk {
public:
    explicit DialPlanWalk(const std::string& extensions_conf) {
        std::string context;
        for (const std::string& raw : split(extensions_conf, '\n')) {
            const std::string_view line = trim(raw);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[' && line.back() == ']') {
                context = std::string(line.substr(1, line.size() - 2));
                continue;
            }
            if (starts_with(line, "exten => ")) {
                const std::string_view rest = line.substr(9);
                const std::size_t comma = rest.find(',');
                const std::size_t second = rest.find(',', comma + 1);
                contexts_[context].push_back({std::string(rest.substr(0, comma)), {}});
                contexts_[context].back().steps.push_back(step_of(rest.substr(second + 1)));
            } else if (starts_with(line, "same => n") && !contexts_[context].empty()) {
                const std::size_t comma = line.find(',');
                Step step = step_of(line.substr(comma + 1));
                const std::string_view head = line.substr(9, comma - 9);
                if (head.size() > 2 && head.front() == '(') step.label = std::string(head.substr(1, head.size() - 2));
                contexts_[context].back().steps.push_back(std::move(step));
            }
        }
    }

    // Where a call from a trunk for the number goes at that moment.
    std::string incoming(const std::string& number, const CallMoment& when) const {
        return follow("quolix-inbound", number, when);
    }

    // Where a number dialled at a handset goes.
    std::string dialled(const std::string& number) const { return follow("quolix-internal", number, CallMoment{}); }

private:
    struct Step {
        std::string app;
        std::string argument;
        std::string label;
    };
    struct Extension {
        std::string pattern;
        std::vector<Step> steps;
    };

    static Step step_of(std::string_view text) {
        const std::size_t open = text.find('(');
        if (open == std::string_view::npos || text.back() != ')') return {std::string(text), "", ""};
        return {std::string(text.substr(0, open)), std::string(text.substr(open + 1, text.size() - open - 2)), ""};
    }

    // How specific a pattern is, element by element, as Asterisk orders the patterns that match:
    // a digit before a set, a smaller set before a larger one, "." and "!" last; a number that is
    // not a pattern before every pattern.
    static std::vector<int> specificity(std::string_view pattern) {
        if (pattern.empty() || pattern.front() != '_') return {};
        std::vector<int> weights;
        for (std::size_t i = 1; i < pattern.size(); ++i) {
            const char c = pattern[i];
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
        weights.insert(weights.begin(), 1);  // every pattern after every plain number
        return weights;
    }

    const Extension* find(const std::string& context, const std::string& number) const {
        const auto found = contexts_.find(context);
        if (found == contexts_.end()) return nullptr;
        const Extension* best = nullptr;
        for (const Extension& extension : found->second) {
            if (!asterisk::match_dial_pattern(extension.pattern, number)) continue;
            if (best == nullptr || specificity(extension.pattern) < specificity(best->pattern)) best = &extension;
        }
        return best;
    }

    std::string expand(std::string text) const {
        for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${")) {
            const std::size_t close = text.find('}', at);
            const std::string name = text.substr(at + 2, close - at - 2);
            const auto value = variables_.find(name);
            text.replace(at, close - at + 1, value == variables_.end() ? "" : value->second);
        }
        return text;
    }

    static int minute_of(std::string_view hhmm) { return std::stoi(std::string(hhmm.substr(0, 2))) * 60 + std::stoi(std::string(hhmm.substr(3, 2))); }

    static int index_in(const std::vector<std::string>& names, std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no such name in a time check: " << name;
        return -1;
    }

    // One field of a time check: "*", a value or a range "a-b" of values of the list (or numbers).
    static bool within(std::string_view field, int value, const std::vector<std::string>& names = {}) {
        if (field == "*") return true;
        const auto number = [&](std::string_view text) {
            return names.empty() ? std::stoi(std::string(text)) : index_in(names, text);
        };
        const std::size_t dash = field.find('-', names.empty() ? 0 : 1);
        if (dash == std::string_view::npos) return number(field) == value;
        const int from = number(field.substr(0, dash));
        const int to = number(field.substr(dash + 1));
        return from <= to ? value >= from && value <= to : value >= from || value <= to;
    }

    static bool at_time(std::string_view spec, const CallMoment& when) {
        static const std::vector<std::string> weekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        static const std::vector<std::string> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
        const std::vector<std::string> fields = split(spec, ',');
        EXPECT_EQ(fields.size(), 4u) << spec;
        if (fields.size() != 4) return false;
        bool hours = fields[0] == "*";
        if (!hours) {
            const std::size_t dash = fields[0].find('-');
            // Asterisk counts the end minute in: 08:00-16:59 is open at 16:59 and closed at 17:00.
            hours = when.minute >= minute_of(fields[0].substr(0, dash)) &&
                    when.minute <= minute_of(fields[0].substr(dash + 1));
        }
        return hours && within(fields[1], index_in(weekdays, when.weekday), weekdays) &&
               within(fields[2], when.day) && within(fields[3], index_in(months, when.month), months);
    }

    // The application given after "?" in ExecIf and ExecIfTime, run when it is a Set.
    void run_set(std::string_view application) const {
        const Step step = step_of(application);
        if (step.app != "Set") return;
        const std::size_t equals = step.argument.find('=');
        variables_[step.argument.substr(0, equals)] = expand(step.argument.substr(equals + 1));
    }

    std::string follow(std::string context, std::string number, const CallMoment& when) const {
        variables_.clear();
        for (int jumps = 0; jumps < 20; ++jumps) {
            const Extension* extension = find(context, number);
            if (extension == nullptr) return "nothing in " + context + " for " + number;
            variables_["EXTEN"] = number;
            std::size_t at = 0;
            std::optional<std::string> jump;
            while (at < extension->steps.size() && !jump) {
                const Step& step = extension->steps[at++];
                if (step.app == "Set" && step.argument.find("CURL") == std::string::npos) {
                    run_set("Set(" + step.argument + ")");
                } else if (step.app == "ExecIfTime") {
                    const std::size_t ask = step.argument.find('?');
                    if (at_time(step.argument.substr(0, ask), when)) run_set(step.argument.substr(ask + 1));
                } else if (step.app == "GotoIf") {
                    const std::string expression = expand(step.argument);
                    // Only the tests the routing writes: $["a" = "b"]?target
                    const std::size_t ask = expression.find("]?");
                    const std::vector<std::string> quoted = split(expression.substr(0, ask), '"');
                    if (quoted.size() >= 4 && quoted[1] == quoted[3]) jump = expression.substr(ask + 2);
                } else if (step.app == "GotoIfTime") {
                    const std::size_t ask = step.argument.find('?');
                    if (at_time(step.argument.substr(0, ask), when)) jump = step.argument.substr(ask + 1);
                } else if (step.app == "Goto") {
                    jump = expand(step.argument);
                } else if (step.app == "Dial") {
                    return "dials " + expand(split(step.argument, ',').front());
                }
            }
            if (!jump) return "hangs up in " + context;
            const std::vector<std::string> target = split(*jump, ',');
            if (target.size() == 1) {  // a label of this extension
                auto labelled = std::find_if(extension->steps.begin(), extension->steps.end(),
                                             [&](const Step& s) { return s.label == target[0]; });
                if (labelled == extension->steps.end()) return "no label " + target[0];
                const Step& step = *labelled;
                if (step.app != "Goto") return "label " + target[0] + " runs " + step.app;
                const std::vector<std::string> onward = split(expand(step.argument), ',');
                context = onward[0];
                number = onward[1];
            } else {
                context = target[0];
                number = target[1];
            }
            if (context == "quolix-dial") return "rings " + number;
            if (context == "quolix-closed") return "closed: plays " + variables_["QUOLIX_ANNOUNCEMENT"];
        }
        return "goes round in circles";
    }

    std::map<std::string, std::vector<Extension>> contexts_;
    mutable std::map<std::string, std::string> variables_;
};

}  // namespace quolix::web::testing
