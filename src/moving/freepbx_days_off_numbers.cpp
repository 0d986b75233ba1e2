/*
 * Finds which inbound numbers pass each time group of dates, and which of those groups are
 * carried. Each row of "incoming" has its destination followed through time conditions and
 * announcements, and its number is listed under every dated group met on the way. The group with
 * the most numbers then becomes the main one, and a group is carried when its numbers include all
 * of the main one's.
 */
#include "moving/freepbx_days_off_numbers.hpp"

#include <algorithm>
#include <deque>

#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_recordings.hpp"

namespace quolix::moving {
namespace {

// No chain of time conditions and announcements is longer; a loop ends here too.
constexpr std::size_t most_steps = 64;

// The id a destination names after its prefix, up to the next comma.
std::string_view id_after(std::string_view destination, std::string_view prefix) {
    // The caller must have matched the prefix already. A remainder of "12,s,1" gives "12"; without
    // a comma the whole remainder is the id.
    const std::string_view rest = destination.substr(prefix.size());
    return rest.substr(0, rest.find(','));
}

// The time groups of dates that calls to a destination pass: through every time condition on
// either branch, and on past announcements.
std::set<std::string, std::less<>> dated_groups_passed(const DumpContext& context, const TimeGroupDetails& details,
                                                       std::string_view destination) {
    std::set<std::string, std::less<>> groups;
    std::set<std::string, std::less<>> seen;
    std::deque<std::string> next = {std::string(destination)};
    while (!next.empty() && seen.size() < most_steps) {
        const std::string at = std::move(next.front());
        next.pop_front();
        // Where branches meet again or loop back, the destination is followed only once. The limit
        // above counts distinct destinations over all branches together, not the depth of one.
        if (!seen.insert(at).second) continue;
        if (starts_with(at, time_condition_prefix)) {
            const std::optional<RowMap> condition = find_time_condition(context, id_after(at, time_condition_prefix));
            if (!condition) continue;
            const std::string_view group = condition->text("time");
            if (is_days_off_group(details, group)) groups.emplace(group);
            // Both outcomes are queued whether or not the group is one of dates, since a dated one
            // may come later on either side.
            next.emplace_back(condition->text("truegoto"));
            next.emplace_back(condition->text("falsegoto"));
        } else if (starts_with(at, announcement_prefix)) {
            const std::string_view id = id_after(at, announcement_prefix);
            if (const std::optional<RowMap> announcement = find_announcement_row(context, id)) {
                next.emplace_back(announcement->text("post_dest"));
            }
        }
    }
    return groups;
}

}  // namespace

DaysOffNumbers days_off_numbers(const DumpContext& context, const TimeGroupDetails& details) {
    DaysOffNumbers found;
    std::map<std::string, std::size_t, std::less<>> first_route;
    std::size_t route = 0;
    for (const RowMap row : table_rows(context.tables, "incoming")) {
        const std::string_view did = row.text("extension");
        // Routes without a number share the text "(any)", which is compared below like any other
        // number.
        const std::string number = did.empty() ? std::string("(any)") : std::string(did);
        for (const std::string& group : dated_groups_passed(context, details, row.text("destination"))) {
            found.numbers[group].push_back(number);
            // Keeps the position of the first route that reached the group, which settles ties
            // below.
            first_route.try_emplace(group, route);
        }
        ++route;
    }
    // Choosing the main group below dereferences the first entry, so there must be one.
    if (found.numbers.empty()) return found;

    auto main = found.numbers.begin();
    for (auto group = found.numbers.begin(); group != found.numbers.end(); ++group) {
        const bool more = group->second.size() > main->second.size();
        const bool earlier = group->second.size() == main->second.size() &&
                             first_route.at(group->first) < first_route.at(main->first);
        // With A at 2 numbers, and B and C at 3 each, B replaces A; C then replaces B only if an
        // earlier route reached it. If the same route reached both first, B stays.
        if (more || earlier) main = group;
    }
    for (const auto& entry : found.numbers) {
        const std::vector<std::string>& numbers = entry.second;
        const bool every_main_number = std::all_of(main->second.begin(), main->second.end(), [&](const std::string& n) {
            return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
        });
        // With main numbers 100 and 200, a group listing both is carried and one listing only 100
        // is not. The main group always passes its own test.
        if (every_main_number) found.carried.insert(entry.first);
    }
    return found;
}

}  // namespace quolix::moving
