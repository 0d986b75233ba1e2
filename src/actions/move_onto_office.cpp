#include "actions/move_onto_office.hpp"

#include <algorithm>
#include <bitset>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/checks.hpp"
#include "asterisk/dial_patterns.hpp"
#include "asterisk/schedule_names.hpp"
#include "core/text.hpp"
#include "moving/plan.hpp"

namespace quolix {
namespace {

using moving::argument_text;
using moving::trimmed_argument;
using nlohmann::json;

// Notes are English, as every note of a plan is.
constexpr Language notes_language = Language::english;

constexpr std::string_view standard_name = "Standard";
// The schedule the plan's own office hours come over as where the office keeps its Standard.
constexpr std::string_view moved_hours_name = "Old office hours";
// How many of the office's numbers a note names before it counts the rest.
constexpr std::size_t numbers_named = 5;
// How many days off one note names before it counts the rest.
constexpr std::size_t days_off_named = 30;
// A route that names no position takes this one, as outbound.add gives it.
constexpr std::int64_t default_route_position = 100;

constexpr const char* office_trunks_sql = "SELECT name FROM trunks";
constexpr const char* office_days_off_sql = "SELECT name, spec, is_active FROM holidays";
constexpr const char* office_routed_sql = "SELECT did, target, schedule FROM inbound_routes ORDER BY did";
constexpr const char* office_routes_sql =
    "SELECT pattern, position, trunk_name, is_active FROM outbound_routes ORDER BY position, pattern";
constexpr const char* office_schedules_sql = "SELECT name FROM schedules";
constexpr const char* office_standard_sql =
    "SELECT hours, closed_announcement, closed_target FROM schedules WHERE name = 'Standard'";
constexpr const char* office_voicemail_sql = "SELECT value FROM settings WHERE key = 'voicemail'";

// The did as a note names it: the catch-all's empty did is "any other number".
std::string did_in_words(std::string_view did) { return did.empty() ? std::string("any other number") : std::string(did); }

// The texts joined, the first `most` of them and the rest counted.
std::string named_first(std::vector<std::string> texts, std::size_t most) {
    const std::size_t more = texts.size() > most ? texts.size() - most : 0;
    texts.resize(texts.size() - more);
    std::string words = fmt::format("{}", fmt::join(texts, ", "));
    if (more > 0) words += fmt::format(" and {} more", more);
    return words;
}

// The office's numbers from outside, the first few by name and the rest counted.
std::string office_numbers_in_words(const OfficeAsItIs& office) {
    std::vector<std::string> named;
    for (const OfficeNumber& number : office.routed) {
        if (named.size() == numbers_named) break;
        named.push_back(did_in_words(number.did));
    }
    std::string words = fmt::format("{}", fmt::join(named, ", "));
    if (office.routed.size() > named.size()) words += fmt::format(" and {} more", office.routed.size() - named.size());
    return words;
}

// The office's own extensions, the first few by number and the rest counted; empty when it has none.
std::string office_extensions_in_words(const OfficeAsItIs& office) {
    std::vector<std::string> named;
    std::size_t count = 0;
    for (const auto& [number, what] : office.numbers) {
        if (what != "an extension") continue;
        if (named.size() < numbers_named) named.push_back(number);
        ++count;
    }
    std::string words = fmt::format("{}", fmt::join(named, ", "));
    if (count > named.size()) words += fmt::format(" and {} more", count - named.size());
    return words;
}

// Stored hours ("09:00-17:00,mon-fri,*,*", or "*,mon-sun,*,*" for all day) as a note says them.
std::string hours_in_words(std::string_view stored) {
    const std::vector<std::string> parts = split(stored, ',');
    if (parts.size() < 2) return std::string(stored);
    const std::size_t dash = parts[0].find('-');
    if (parts[0] == "*" || dash == std::string::npos) return fmt::format("all day, {}", parts[1]);
    return fmt::format("{} to {}, {}", parts[0].substr(0, dash), parts[0].substr(dash + 1), parts[1]);
}

// One place of a dial pattern as Asterisk compares it: the characters it takes, or the wildcard
// that ends the pattern ('.' for one character or more, '!' for any, none included).
struct Place {
    std::bitset<256> takes;
    char rest = 0;
};

// The places of a pattern, read from its key; none for a pattern Asterisk cannot read.
std::optional<std::vector<Place>> places_of(std::string_view pattern) {
    const std::optional<std::string> key = pattern_key(pattern);
    if (!key) return std::nullopt;
    std::vector<Place> places;
    if (key->empty() || key->front() != '_') {
        for (char c : *key) places.push_back({.takes = std::bitset<256>().set(static_cast<unsigned char>(c)), .rest = 0});
        return places;
    }
    for (std::size_t at = 1; at < key->size(); ++at) {
        const char c = (*key)[at];
        if (c == '.' || c == '!') {
            places.push_back({.takes = {}, .rest = c});
            break;  // Asterisk reads nothing after the wildcard that ends a pattern
        }
        const std::size_t close = key->find(']', at);
        if (c != '[' || close == std::string::npos) return std::nullopt;
        Place place;
        for (std::size_t inside = at + 1; inside < close; ++inside) place.takes.set(static_cast<unsigned char>((*key)[inside]));
        places.push_back(place);
        at = close;
    }
    return places;
}

// Whether some number matches both patterns.
bool patterns_meet(const std::vector<Place>& one, const std::vector<Place>& other) {
    for (std::size_t at = 0;; ++at) {
        const bool one_ended = at == one.size();
        const bool other_ended = at == other.size();
        if (one_ended && other_ended) return true;
        // A wildcard matches whatever the other pattern's rest gives: '!' even nothing, '.' one
        // character or more, which a rest that is not empty always gives.
        if (!one_ended && one[at].rest) return one[at].rest == '!' || !other_ended;
        if (!other_ended && other[at].rest) return other[at].rest == '!' || !one_ended;
        if (one_ended || other_ended) return false;
        if ((one[at].takes & other[at].takes).none()) return false;
    }
}

// Whether every number `inner` matches, `outer` matches too.
bool pattern_covers(const std::vector<Place>& outer, const std::vector<Place>& inner) {
    for (std::size_t at = 0;; ++at) {
        if (at == outer.size()) return at == inner.size();
        if (outer[at].rest == '!') return true;
        // The inner rest must give at least one character, which '!' need not.
        if (outer[at].rest == '.') return at < inner.size() && inner[at].rest != '!';
        if (at == inner.size() || inner[at].rest) return false;
        if ((inner[at].takes & ~outer[at].takes).any()) return false;
    }
}

// Whether the pattern matches one number alone: it has no wildcard and one character a place.
bool matches_one_number(const std::vector<Place>& places) {
    return std::none_of(places.begin(), places.end(), [](const Place& place) { return place.rest || place.takes.count() != 1; });
}

// The office's number whose calls the did would take, if any. Asterisk answers a number by the
// closest of the dids that match it, so a did takes calls from the office where it matches a
// number of the office's, unless the office's is that number written out and the did matches
// others besides: then the office's keeps its own. The catch-all takes no number another did
// names, and none is taken from it.
const OfficeNumber* office_number_for(const OfficeAsItIs& office, const std::string& did) {
    if (did.empty()) {
        const auto catch_all = std::find_if(office.routed.begin(), office.routed.end(),
                                            [](const OfficeNumber& number) { return number.did.empty(); });
        return catch_all == office.routed.end() ? nullptr : &*catch_all;
    }
    const std::optional<std::vector<Place>> places = places_of(did);
    for (const OfficeNumber& number : office.routed) {
        if (number.did.empty()) continue;
        if (number.did == did) return &number;
        const std::optional<std::vector<Place>> theirs = places_of(number.did);
        if (!places || !theirs || !patterns_meet(*places, *theirs)) continue;
        const bool written_out = number.did.front() != '_';
        if (written_out && !matches_one_number(*places)) continue;
        return &number;
    }
    return nullptr;
}

// The office's route whose pattern is the same pattern to Asterisk, if any.
const OfficeRoute* office_route_for(const OfficeAsItIs& office, const std::string& pattern) {
    const std::optional<std::string> key = pattern_key(pattern);
    for (const OfficeRoute& route : office.routes) {
        if (route.pattern == pattern || (key && pattern_key(route.pattern) == key)) return &route;
    }
    return nullptr;
}

bool keeps_standard(const Step& step) {
    if (step.action != "inbound.add") return false;
    const std::string schedule = trimmed_argument(step.arguments, "inbound_schedule");
    return schedule.empty() || schedule == standard_name;
}

// Whether the office is there already: it has phones or numbers of its own. The settings of an
// office set up a moment ago are what it came with, which a move sets without a word.
bool office_is_there(const OfficeAsItIs& office) {
    return !office.routed.empty() || !office_extensions_in_words(office).empty();
}

// A name for the plan's own office hours that neither the office's schedules nor the plan's have.
std::string free_schedule_name(const Plan& plan, const OfficeAsItIs& office) {
    std::set<std::string> taken;
    for (const std::string& name : office.schedules) taken.insert(asterisk::schedule_word(name));
    for (const Step& step : plan.steps) {
        if (step.action == "schedule.add") {
            taken.insert(asterisk::schedule_word(argument_text(step.arguments, "schedule_name")));
        }
    }
    std::string name(moved_hours_name);
    for (unsigned counter = 2; taken.contains(asterisk::schedule_word(name)); ++counter) {
        name = fmt::format("{} {}", moved_hours_name, counter);
    }
    return name;
}

// The plan's hours.set against the office's Standard hours.
void keep_standard_hours(Plan& plan, const OfficeAsItIs& office) {
    const auto set = std::find_if(plan.steps.begin(), plan.steps.end(), [](const Step& step) { return step.action == "hours.set"; });
    if (set == plan.steps.end() || !office.standard || !office_is_there(office)) return;
    const auto wanted = read_hours(notes_language, Arguments(json{{"arguments", set->arguments}}));
    // Hours the action would refuse are its own check's to name; the same hours change nothing.
    if (!wanted || *wanted == office.standard->hours) return;
    const std::string before = hours_in_words(office.standard->hours);
    const std::string after = hours_in_words(*wanted);
    const bool office_keeps = std::any_of(office.routed.begin(), office.routed.end(),
                                          [](const OfficeNumber& number) { return number.schedule == standard_name; });
    if (!office_keeps) {
        plan.skipped.push_back(fmt::format("{}: this office's Standard hours are {} and become {}; no number of this "
                                           "office keeps them",
                                           set->what, before, after));
        return;
    }
    // A number the office routes already stays behind, and keeps nothing here.
    const auto plan_keeper = [&office](const Step& step) { return keeps_standard(step) && !taken_from_office(step, office); };
    const bool plan_keeps = std::any_of(plan.steps.begin(), plan.steps.end(), plan_keeper);
    if (!plan_keeps) {
        plan.skipped.push_back(fmt::format("{} was not carried over: this office's Standard hours, {}, stay as they are "
                                           "for its own numbers, and no number of this plan keeps them",
                                           set->what, before));
        plan.steps.erase(set);
        return;
    }
    // The plan's numbers that kept the Standard hours keep a schedule of their own with the plan's
    // hours, closed the way Standard is.
    const std::string name = free_schedule_name(plan, office);
    plan.skipped.push_back(fmt::format(
        "{}: this office's Standard hours, {}, stay as they are for its own numbers; this plan's numbers that kept "
        "the Standard hours keep schedule {} instead, open {}, and outside those hours go where Standard sends them",
        set->what, before, name, after));
    Step schedule{.what = fmt::format("schedule {}: {}, outside them as Standard", name, after),
                  .action = "schedule.add",
                  .arguments = {{"schedule_name", name},
                                {"hours_from", argument_text(set->arguments, "hours_from")},
                                {"hours_to", argument_text(set->arguments, "hours_to")},
                                {"hours_days", argument_text(set->arguments, "hours_days")},
                                {"closed_announcement", office.standard->closed_announcement},
                                {"closed_target", office.standard->closed_target}}};
    for (Step& step : plan.steps) {
        if (!plan_keeper(step)) continue;
        step.arguments["inbound_schedule"] = name;
        step.what += fmt::format(", keeping {}", name);
    }
    // In the place of hours.set, and in front of every number that keeps it.
    const auto first_keeper = std::find_if(plan.steps.begin(), plan.steps.end(), [&name](const Step& step) {
        return step.action == "inbound.add" && argument_text(step.arguments, "inbound_schedule") == name;
    });
    const auto at = std::min(set, first_keeper);
    *set = std::move(schedule);
    std::rotate(at, set, std::next(set));
}

// The plan's voicemail.toggle against the office's switch.
void keep_voicemail_switch(Plan& plan, const OfficeAsItIs& office) {
    const auto toggle =
        std::find_if(plan.steps.begin(), plan.steps.end(), [](const Step& step) { return step.action == "voicemail.toggle"; });
    if (toggle == plan.steps.end() || !office.voicemail || !office_is_there(office)) return;
    const bool on_here = *office.voicemail == "all";
    const std::string asked = trimmed_argument(toggle->arguments, "voicemail");
    // No value flips the switch; a value it does not know is the action's own check's to name.
    if (!asked.empty() && asked != "all" && asked != "none") return;
    const bool on_after = asked.empty() ? !on_here : asked == "all";
    if (on_after == on_here) return;
    const std::string before = on_here ? "on" : "off";
    const std::string after = on_after ? "on" : "off";
    const std::string extensions = office_extensions_in_words(office);
    if (extensions.empty()) {
        plan.skipped.push_back(fmt::format("{}: voicemail is {} in this office and becomes {}, for every extension",
                                           toggle->what, before, after));
        return;
    }
    plan.skipped.push_back(fmt::format(
        "{} was not carried over: voicemail is {} in this office, and it is one switch for every extension, so "
        "switching it {} would change where the calls of this office's own extensions ({}) end too; it stays {}, and "
        "the extensions of this plan take messages as this office's do. Switch it under Messages to change that for "
        "all of them",
        toggle->what, before, after, extensions, before));
    plan.steps.erase(toggle);
}

// The route's position as outbound.add reads it; the default for none, none for a text that is no
// number (the action's own check names that).
std::optional<std::int64_t> route_position(const Step& step) {
    const std::string position = trimmed_argument(step.arguments, "route_position");
    if (position.empty()) return default_route_position;
    const std::optional<std::int32_t> parsed = parse_whole_number(position);
    if (!parsed) return std::nullopt;
    return *parsed;
}

// What the office's routes do to one route of the plan tried after them: a note, or none.
std::optional<std::string> office_routes_before(const Step& step, const OfficeAsItIs& office, bool office_phones) {
    const std::optional<std::vector<Place>> places = places_of(trimmed_argument(step.arguments, "route_pattern"));
    if (!places) return std::nullopt;
    std::vector<std::string> meeting;
    for (const OfficeRoute& route : office.routes) {
        const std::optional<std::vector<Place>> theirs = places_of(route.pattern);
        if (!route.on || !theirs) continue;
        if (pattern_covers(*theirs, *places)) {
            return fmt::format("{}: this office's route {} over {} is tried first and matches every number this one "
                               "does, so it carries no call while that route is there",
                               step.what, route.pattern, route.trunk);
        }
        if (patterns_meet(*theirs, *places)) meeting.push_back(fmt::format("{} over {}", route.pattern, route.trunk));
    }
    const std::string trunk = trimmed_argument(step.arguments, "route_trunk");
    const bool one = meeting.size() == 1;
    const std::string before = meeting.empty() ? std::string()
                                               : fmt::format("; what this office's {} {} {} as well goes out there as "
                                                             "it did, since the office's routes are tried first",
                                                             one ? "route" : "routes", fmt::join(meeting, ", "),
                                                             one ? "matches" : "match");
    if (office_phones) {
        return fmt::format("{}: this office's own phones dial the numbers it matches out over {} too from now on{}",
                           step.what, trunk, before);
    }
    if (meeting.empty()) return std::nullopt;
    return fmt::format("{}{}", step.what, before);
}

}  // namespace

Result<OfficeAsItIs> read_office_as_it_is(Reader& reader) {
    auto numbers = read_office_numbers(reader);
    if (!numbers) return numbers.error();
    return try_statement([&] {
        OfficeAsItIs office{.numbers = std::move(*numbers),
                            .trunks = {},
                            .days_off = {},
                            .days_off_switched_off = {},
                            .routed = {},
                            .routes = {},
                            .schedules = {},
                            .standard = std::nullopt,
                            .voicemail = std::nullopt};
        for (const auto& row : reader.exec(office_trunks_sql)) office.trunks.insert(row[0].as<std::string>());
        for (const auto& row : reader.exec(office_days_off_sql)) {
            // A day off is kept as "*,*,{day},{month}".
            const std::vector<std::string> parts = split(row[1].as<std::string>(), ',');
            if (parts.size() != 4) continue;
            office.days_off.emplace(row[0].as<std::string>(), fmt::format("{} {}", parts[2], parts[3]));
            if (!row[2].as<bool>()) office.days_off_switched_off.insert(row[0].as<std::string>());
        }
        for (const auto& row : reader.exec(office_routed_sql)) {
            office.routed.push_back(
                {.did = row[0].as<std::string>(), .target = row[1].as<std::string>(), .schedule = row[2].as<std::string>()});
        }
        for (const auto& row : reader.exec(office_routes_sql)) {
            office.routes.push_back({.pattern = row[0].as<std::string>(),
                                     .position = row[1].as<std::int32_t>(),
                                     .trunk = row[2].as<std::string>(),
                                     .on = row[3].as<bool>()});
        }
        for (const auto& row : reader.exec(office_schedules_sql)) office.schedules.insert(row[0].as<std::string>());
        if (const auto rows = reader.exec(office_standard_sql); !rows.empty()) {
            office.standard = OfficeStandard{.hours = rows[0][0].as<std::string>(),
                                             .closed_announcement = rows[0][1].as<std::string>(),
                                             .closed_target = rows[0][2].as<std::string>()};
        }
        // The switch is off until it was first set, as the dial plan reads it.
        const auto voicemail = reader.exec(office_voicemail_sql);
        office.voicemail = voicemail.empty() ? std::string("none") : voicemail[0][0].as<std::string>();
        return office;
    });
}

std::optional<std::string> taken_from_office(const Step& step, const OfficeAsItIs& office) {
    if (step.action == "inbound.add") {
        const std::string did = trimmed_argument(step.arguments, "inbound_did");
        const OfficeNumber* here = office_number_for(office, did);
        if (!here) return std::nullopt;
        if (did.empty()) {
            return fmt::format("this office sends any other number to {} already, and those calls keep going there",
                               here->target);
        }
        if (here->did != did) {
            return fmt::format("{} takes calls that this office routes as {} to {}; they keep going there", did,
                               here->did, here->target);
        }
        return fmt::format("this office routes {} to {} already, and its calls keep going there", did, here->target);
    }
    if (step.action == "outbound.add") {
        const std::string pattern = trimmed_argument(step.arguments, "route_pattern");
        const OfficeRoute* here = office_route_for(office, pattern);
        if (!here) return std::nullopt;
        if (here->pattern != pattern) {
            return fmt::format("{} is the same pattern to Asterisk as this office's route {}, which goes out over {}; "
                               "those calls keep going out that way",
                               pattern, here->pattern, here->trunk);
        }
        return fmt::format("this office's route {} goes out over {} already, and those calls keep going out that way",
                           pattern, here->trunk);
    }
    return std::nullopt;
}

void keep_office_settings(Plan& plan, const OfficeAsItIs& office) {
    keep_standard_hours(plan, office);
    keep_voicemail_switch(plan, office);
}

void place_routes_after_office(Plan& plan, const OfficeAsItIs& office) {
    const bool office_phones = !office_extensions_in_words(office).empty();
    if (office.routes.empty() && !office_phones) return;
    std::optional<std::int64_t> lowest;
    for (const Step& step : plan.steps) {
        if (step.action != "outbound.add") continue;
        if (const auto position = route_position(step)) lowest = std::min(lowest.value_or(*position), *position);
    }
    if (!lowest) return;
    std::int64_t last_here = std::numeric_limits<std::int64_t>::min();
    for (const OfficeRoute& route : office.routes) last_here = std::max<std::int64_t>(last_here, route.position);
    // The plan's routes keep their order and the gaps between them, from the place after the
    // office's last; a position a route cannot hold is its largest.
    if (!office.routes.empty() && *lowest <= last_here) {
        const std::int64_t shift = last_here + 1 - *lowest;
        std::int64_t highest = *lowest;
        for (Step& step : plan.steps) {
            if (step.action != "outbound.add") continue;
            const auto position = route_position(step);
            if (!position) continue;
            highest = std::max(highest, *position);
            const std::int64_t moved = std::min<std::int64_t>(*position + shift, std::numeric_limits<std::int32_t>::max());
            step.arguments["route_position"] = std::to_string(moved);
        }
        plan.skipped.push_back(fmt::format(
            "the routes out come after this office's own, which are tried first: at positions {} to {} here, where "
            "the old system had them at {} to {}",
            *lowest + shift, std::min<std::int64_t>(highest + shift, std::numeric_limits<std::int32_t>::max()), *lowest,
            highest));
    }
    for (const Step& step : plan.steps) {
        if (step.action != "outbound.add") continue;
        if (auto note = office_routes_before(step, office, office_phones)) plan.skipped.push_back(std::move(*note));
    }
}

void note_days_off_closing_office_numbers(Plan& plan, const OfficeAsItIs& office) {
    if (office.routed.empty()) return;
    std::set<std::string, std::less<>> closed_here;
    for (const auto& [name, date] : office.days_off) {
        if (!office.days_off_switched_off.contains(name)) closed_here.insert(date);
    }
    // The days off that close the office's numbers, by the announcement their callers hear first
    // (none: they hear what they hear outside the hours), each announcement in the order it comes.
    std::vector<std::pair<std::string, std::vector<std::string>>> by_announcement;
    for (const Step& step : plan.steps) {
        if (step.action != "holiday.add") continue;
        const std::string date =
            fmt::format("{} {}", trimmed_argument(step.arguments, "holiday_day"),
                        trimmed_argument(step.arguments, "holiday_month"));
        if (closed_here.contains(date)) continue;
        const std::string announcement = trimmed_argument(step.arguments, "holiday_announcement");
        auto found = std::find_if(by_announcement.begin(), by_announcement.end(),
                                  [&](const auto& entry) { return entry.first == announcement; });
        if (found == by_announcement.end()) found = by_announcement.insert(by_announcement.end(), {announcement, {}});
        found->second.push_back(fmt::format("{} ({})", date, trimmed_argument(step.arguments, "holiday_name")));
    }
    if (by_announcement.empty()) return;
    std::vector<std::string> heard;
    for (auto& [announcement, days] : by_announcement) {
        const std::string listed = named_first(std::move(days), days_off_named);
        heard.push_back(announcement.empty()
                            ? fmt::format("on {} they go where they go outside their hours", listed)
                            : fmt::format("on {} their callers first hear {}, the moved office's announcement for the "
                                          "day off, and then go where they go outside their hours",
                                          listed, announcement));
    }
    plan.skipped.push_back(fmt::format(
        "the days off this plan brings close this office's own numbers ({}) too, since a day off here closes every "
        "number: {}. Where this office is open on one of them, leave it out of the plan, or switch it off under "
        "Coming in, Days off once it is carried over, which opens the moved numbers on that day as well",
        office_numbers_in_words(office), fmt::join(heard, "; ")));
}

}  // namespace quolix
