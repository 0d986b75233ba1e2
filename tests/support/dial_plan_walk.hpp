#pragma once
// Follows a call through a rendered extensions.conf the way Asterisk would run the few
// applications the routing writes on the way to where a call ends: a number coming in from a
// trunk at a given moment (its schedule's days off and hours judged as ExecIfTime and GotoIfTime
// judge them, a menu nobody presses a key in waited through), or a number dialled at a handset
// out to the trunk that carries it. Tests of a whole move ask it where calls go.
//
// What the call meets is told as one text, each thing in turn joined by ", ": "plays {sound}" for
// a menu's announcement, then "rings {number}" for an extension, ring group or queue, "closed:
// plays {sound}" for the closed path, or "dials {channel}" for a call out. A path the walk cannot
// follow is told as such ("nothing in {context} for {number}", "hangs up in {context}", ...).

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::testing {

// A moment of the week as Asterisk's time checks see it.
struct CallMoment {
    std::string weekday;  // "mon" ... "sun"
    int day = 1;          // of the month
    std::string month;    // "jan" ... "dec"
    int hour = 0;
    int minute = 0;
};

class DialPlanWalk {
public:
    explicit DialPlanWalk(std::string_view extensions_conf);

    // Where a call from a trunk for the number goes at that moment.
    std::string incoming(std::string_view number, const CallMoment& when) const;

    // Where a number dialled at a handset goes.
    std::string dialled(std::string_view number) const;

    struct Step {
        std::string app;
        std::string argument;
        std::string label;
    };
    struct Extension {
        std::string pattern;
        std::vector<Step> steps;
    };

private:
    std::string follow(std::string context, std::string number, const CallMoment& when) const;

    // The best match in the context itself, else the first match in its included contexts, in
    // the order they are named, as Asterisk searches.
    const Extension* find(const std::string& context, const std::string& number, int depth = 0) const;
    std::map<std::string, std::vector<Extension>> contexts_;
    std::map<std::string, std::vector<std::string>> includes_;
};

// True when the moment falls into Asterisk's time check "times,weekdays,days,months".
bool time_matches(std::string_view spec, const CallMoment& when);

}  // namespace quolix::testing
