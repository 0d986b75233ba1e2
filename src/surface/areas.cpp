#include "surface/areas.hpp"

#include <utility>

#include "core/text.hpp"

namespace quolix {
namespace {

struct AreaRow {
    AreaKind kind;
    std::string_view key;
    std::string_view title;
};

// Every area but the screen of a thing, in the order of AreaKind.
constexpr AreaRow area_rows[] = {
    {AreaKind::overview, "", "Administration"},
    {AreaKind::extensions, "extensions", "Extensions"},
    {AreaKind::calls, "calls", "Calls"},
    {AreaKind::board, "board", "Wallboard"},
    {AreaKind::coming_in, "coming-in", "Coming in"},
    {AreaKind::schedules, "schedules", "Schedules"},
    {AreaKind::getting_out, "getting-out", "Getting out"},
    {AreaKind::groups, "groups", "Ring groups"},
    {AreaKind::queues, "queues", "Queues"},
    {AreaKind::menus, "menus", "Menus"},
    {AreaKind::recording, "recording", "Recording"},
    {AreaKind::messages, "messages", "Messages"},
    {AreaKind::keeping, "keeping", "What is kept"},
    {AreaKind::people, "people", "People"},
    {AreaKind::move, "move", "Moving over"},
    {AreaKind::everything, "everything", "Administration"},
};

struct KindRow {
    ThingKind kind;
    std::string_view word;
    AreaKind area;
};

// In the order of ThingKind.
constexpr KindRow kind_rows[] = {
    {ThingKind::extension, "extension", AreaKind::extensions},
    {ThingKind::trunk, "trunk", AreaKind::getting_out},
    {ThingKind::route, "route", AreaKind::getting_out},
    {ThingKind::inbound, "inbound", AreaKind::coming_in},
    {ThingKind::group, "group", AreaKind::groups},
    {ThingKind::queue, "queue", AreaKind::queues},
    {ThingKind::menu, "menu", AreaKind::menus},
    {ThingKind::holiday, "holiday", AreaKind::coming_in},
    {ThingKind::user, "user", AreaKind::people},
    {ThingKind::schedule, "schedule", AreaKind::schedules},
    {ThingKind::message, "message", AreaKind::messages},
};

struct ActionRow {
    std::string_view action;
    AreaKind area;
};

// The actions pressed from a unit area's own forms. The changes and removals that the screens of
// things send are not here: their requests name the thing's screen themselves.
constexpr ActionRow action_rows[] = {
    {"endpoint.add", AreaKind::extensions},
    {"wake.toggle", AreaKind::extensions},
    {"contact.add", AreaKind::calls},
    {"report.set", AreaKind::calls},
    {"report.send", AreaKind::calls},
    {"inbound.add", AreaKind::coming_in},
    {"inbound.toggle", AreaKind::coming_in},
    {"holiday.add", AreaKind::coming_in},
    {"holiday.toggle", AreaKind::coming_in},
    {"announcement.upload", AreaKind::coming_in},
    {"schedule.add", AreaKind::schedules},
    {"hours.set", AreaKind::schedules},
    {"announcement.set", AreaKind::schedules},
    {"trunk.add", AreaKind::getting_out},
    {"trunk.toggle", AreaKind::getting_out},
    {"outbound.add", AreaKind::getting_out},
    {"outbound.toggle", AreaKind::getting_out},
    {"group.add", AreaKind::groups},
    {"group.member", AreaKind::groups},
    {"group.toggle", AreaKind::groups},
    {"queue.add", AreaKind::queues},
    {"queue.member", AreaKind::queues},
    {"queue.toggle", AreaKind::queues},
    {"hold.set", AreaKind::queues},
    {"agent.pause", AreaKind::queues},
    {"callback.drop", AreaKind::queues},
    // The Queues area's call-back sheet sends it without an area; without this row a refusal
    // would come back on the Overview with the typed value lost.
    {"callback.announcement", AreaKind::queues},
    {"menu.add", AreaKind::menus},
    {"menu.choice", AreaKind::menus},
    {"menu.toggle", AreaKind::menus},
    {"recording.toggle", AreaKind::recording},
    {"recording.open", AreaKind::recording},
    {"voicemail.toggle", AreaKind::messages},
    {"message.open", AreaKind::messages},
    {"message.drop", AreaKind::messages},
    {"message.forward", AreaKind::messages},
    {"mail.set", AreaKind::messages},
    {"mail.test", AreaKind::messages},
    {"watch.test", AreaKind::messages},
    {"retention.set", AreaKind::keeping},
    {"backup.send", AreaKind::keeping},
    {"user.add", AreaKind::people},
    {"user.update", AreaKind::people},
    {"user.remove", AreaKind::people},
    {"user.password", AreaKind::people},
    {"phone.pair", AreaKind::people},
    {"phone.unpair", AreaKind::people},
    {"move.plan", AreaKind::move},
    {"move.apply", AreaKind::move},
    {"move.drop", AreaKind::move},
    {"move.sound", AreaKind::move},
};

constexpr std::string_view find_ending = ".find";

const AreaRow& row_of(AreaKind kind) { return area_rows[static_cast<std::size_t>(kind)]; }
const KindRow& row_of(ThingKind kind) { return kind_rows[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view thing_kind_word(ThingKind kind) { return row_of(kind).word; }

std::optional<ThingKind> parse_thing_kind(std::string_view word) {
    for (const auto& row : kind_rows) {
        if (row.word == word) return row.kind;
    }
    return std::nullopt;
}

void set_thing_key(std::string& out, ThingKind thing, std::string_view key) {
    out.assign(thing_kind_word(thing));
    out += ':';
    out += key;
}

std::string area_key(const Area& area) {
    if (area.kind != AreaKind::thing) return std::string(row_of(area.kind).key);
    std::string key;
    set_thing_key(key, area.thing, area.key);
    return key;
}

std::optional<Area> read_area(std::string_view key) {
    if (auto colon = key.find(':'); colon != std::string_view::npos) {
        if (auto kind = parse_thing_kind(key.substr(0, colon))) {
            return Area::of_thing(*kind, std::string(key.substr(colon + 1)));
        }
        return std::nullopt;
    }
    for (const auto& row : area_rows) {
        if (row.key == key) return Area::of(row.kind);
    }
    return std::nullopt;
}

Area parse_area(std::string_view key) { return read_area(key).value_or(Area::of(AreaKind::overview)); }

Area area_of_action(std::string_view action) {
    if (ends_with(action, find_ending)) return parse_area(action.substr(0, action.size() - find_ending.size()));
    for (const auto& row : action_rows) {
        if (row.action == action) return Area::of(row.area);
    }
    return Area::of(AreaKind::overview);
}

std::string_view area_title(const Area& area) {
    if (area.kind == AreaKind::thing) return "Administration";
    return row_of(area.kind).title;
}

Area area_of_kind(ThingKind kind) { return Area::of(row_of(kind).area); }

}  // namespace quolix
