#include "screens/rail.hpp"

#include <algorithm>
#include <string>

#include "screens/queue_words.hpp"

namespace quolix {
namespace {

constexpr std::string_view all = "all";

std::string count_of(std::size_t count) { return std::to_string(count); }

// Signed-in agents who are not paused, over every queue: an agent of two queues counts twice.
std::size_t agents_taking_calls(const std::vector<QueueRecord>& queues) {
    std::size_t agents = 0;
    for (const auto& queue : queues) {
        agents += static_cast<std::size_t>(std::count_if(queue.members.begin(), queue.members.end(), takes_calls));
    }
    return agents;
}

std::size_t administrators(const std::vector<UserRecord>& users) {
    return static_cast<std::size_t>(std::count_if(users.begin(), users.end(), [](const UserRecord& u) { return u.is_admin; }));
}

// The rail's figures: the counts a narrow load read in one statement, or else the sizes of the
// lists a whole load holds.
OfficeCounts rail_counts(const Snapshot& s) {
    if (s.counts) return *s.counts;
    OfficeCounts counts{
        .extensions = s.endpoints.size(),
        .recent_calls = s.call_list.size(),
        .inbound_numbers = s.inbound.size(),
        .days_off = s.holidays.size(),
        .schedules = s.schedules.size(),
        .trunks = s.trunks.size(),
        .outbound_routes = s.outbound.size(),
        .ring_groups = s.groups.size(),
        .queues = s.queues.size(),
        .agents_taking_calls = agents_taking_calls(s.queues),
        .menus = s.menus.size(),
        .kinds_of_record = s.retention.size(),
        .people = s.users.size(),
        .administrators = administrators(s.users),
        .record_calls = s.record_calls,
        .voicemail_mode = s.voicemail_mode,
        .active_queues = s.queue_figures.size(),
    };
    for (const auto& queue : s.queue_figures) counts.waiting += queue.waiting;
    return counts;
}

std::string move_detail(const std::optional<Move>& move, Language language) {
    if (!move) return std::string(translate(language, "from a 3CX or a FreePBX"));
    if (move->report) return std::string(translate(language, "carried over, the report is waiting"));
    return say(language, "{count} steps read, waiting to be carried over", {{"count", count_of(move->plan.steps.size())}});
}

std::string board_detail(const OfficeCounts& counts, Language language) {
    if (counts.active_queues == 0) return std::string(translate(language, "no queues"));
    if (counts.waiting == 1) return std::string(translate(language, "1 waiting"));
    return say(language, "{waiting} waiting", {{"waiting", std::to_string(counts.waiting)}});
}

nlohmann::json group_of(Language language, std::string_view title, nlohmann::json items) {
    return {{"title", translate(language, title)}, {"items", std::move(items)}};
}

}  // namespace

std::vector<AreaEntry> list_areas(const Snapshot& snapshot, Language language) {
    const OfficeCounts c = rail_counts(snapshot);
    auto entry = [](AreaKind kind, std::string_view icon, std::string detail) {
        return AreaEntry{Area::of(kind), icon, area_title(Area::of(kind)), std::move(detail)};
    };
    std::vector<AreaEntry> entries;
    entries.push_back(entry(AreaKind::extensions, "extension",
                            say(language, "{count} on this system", {{"count", count_of(c.extensions)}})));
    entries.push_back(entry(AreaKind::calls, "call",
                            say(language, "{count} recent, and who answered them", {{"count", count_of(c.recent_calls)}})));
    entries.push_back(entry(AreaKind::coming_in, "incoming",
                            say(language, "{numbers} numbers, {days} days off",
                                {{"numbers", count_of(c.inbound_numbers)}, {"days", count_of(c.days_off)}})));
    entries.push_back(entry(AreaKind::schedules, "hours",
                            say(language, "{count} · the hours a number keeps", {{"count", count_of(c.schedules)}})));
    entries.push_back(entry(AreaKind::getting_out, "outgoing",
                            say(language, "{trunks} trunks, {routes} routes",
                                {{"trunks", count_of(c.trunks)}, {"routes", count_of(c.outbound_routes)}})));
    entries.push_back(entry(AreaKind::groups, "group", say(language, "{count} of them", {{"count", count_of(c.ring_groups)}})));
    entries.push_back(entry(AreaKind::queues, "queue",
                            say(language, "{count} · {agents} agents taking calls",
                                {{"count", count_of(c.queues)}, {"agents", count_of(c.agents_taking_calls)}})));
    entries.push_back(entry(AreaKind::menus, "menu", say(language, "{count} of them", {{"count", count_of(c.menus)}})));
    entries.push_back(entry(AreaKind::recording, "recording",
                            std::string(translate(language, c.record_calls == all ? "every call" : "switched off"))));
    entries.push_back(entry(AreaKind::messages, "message",
                            c.voicemail_mode == all
                                ? say(language, "on · {count} waiting", {{"count", count_of(snapshot.messages.size())}})
                                : std::string(translate(language, "switched off"))));
    entries.push_back(entry(AreaKind::keeping, "keep",
                            say(language, "{count} kinds of record", {{"count", count_of(c.kinds_of_record)}})));
    entries.push_back(entry(AreaKind::people, "extension",
                            say(language, "{count} · {administer} administer",
                                {{"count", count_of(c.people)}, {"administer", count_of(c.administrators)}})));
    entries.push_back(entry(AreaKind::move, "incoming", move_detail(snapshot.moving, language)));
    return entries;
}

nlohmann::json make_area_entry(Language language, const AreaEntry& entry) {
    return {
        {"key", area_key(entry.area)},
        {"title", translate(language, entry.title)},
        {"icon", entry.icon},
        {"detail", entry.detail},
    };
}

nlohmann::json collect_area_entries(const std::vector<AreaEntry>& entries, Language language) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& entry : entries) items.push_back(make_area_entry(language, entry));
    return items;
}

nlohmann::json build_rail(const Area& area, const Snapshot& snapshot, Language language) {
    const Area shown = area.kind == AreaKind::thing ? area_of_kind(area.thing) : area;
    nlohmann::json installation = nlohmann::json::array({
        make_area_entry(language, {Area::of(AreaKind::overview), "chart", "Overview",
                                   std::string(translate(language, "How it is doing"))}),
        make_area_entry(language, {Area::of(AreaKind::board), "queue", "Wallboard",
                                   board_detail(rail_counts(snapshot), language)}),
    });
    return {
        {"area", area_key(shown)},
        {"groups", nlohmann::json::array({
                       group_of(language, "This installation", std::move(installation)),
                       group_of(language, "Change something", collect_area_entries(list_areas(snapshot, language), language)),
                   })},
    };
}

}  // namespace quolix
