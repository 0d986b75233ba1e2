#pragma once
// The areas of the administration and the kinds of configured things: the key texts that name
// them in "open" events, crumbs, the rail and the surface requests, their titles, and the area a
// screen shows after an action that names none.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quolix {

// The kinds of configured things, each with a screen of its own.
enum class ThingKind : std::uint8_t {
    extension, trunk, route, inbound, group, queue, menu, holiday, user, schedule, message,
};

inline constexpr std::array<ThingKind, 11> thing_kinds = {
    ThingKind::extension, ThingKind::trunk, ThingKind::route,   ThingKind::inbound,
    ThingKind::group,     ThingKind::queue, ThingKind::menu,    ThingKind::holiday,
    ThingKind::user,      ThingKind::schedule, ThingKind::message,
};

// The areas in the order the administration lists them; `thing` is the screen of one thing.
enum class AreaKind : std::uint8_t {
    overview, extensions, calls, board, coming_in, schedules, getting_out, groups, queues, menus,
    recording, messages, keeping, people, move, everything, thing,
};

// Every area but the screen of a thing.
inline constexpr std::array<AreaKind, 16> unit_areas = {
    AreaKind::overview,  AreaKind::extensions, AreaKind::calls,     AreaKind::board,
    AreaKind::coming_in, AreaKind::schedules,  AreaKind::getting_out, AreaKind::groups,
    AreaKind::queues,    AreaKind::menus,      AreaKind::recording, AreaKind::messages,
    AreaKind::keeping,   AreaKind::people,     AreaKind::move,      AreaKind::everything,
};

// One area. `thing` and `key` mean something only for AreaKind::thing: the kind of the thing and
// the text that names it within its kind (a number, a trunk's name, a route's pattern ...).
struct Area {
    AreaKind kind = AreaKind::overview;
    ThingKind thing = ThingKind::extension;
    std::string key;

    static Area of(AreaKind kind) { return Area{kind}; }
    static Area of_thing(ThingKind thing, std::string key) { return Area{AreaKind::thing, thing, std::move(key)}; }
    friend bool operator==(const Area&, const Area&) = default;
};

// "extension", "trunk", ...: the word before the colon of a thing's key.
std::string_view thing_kind_word(ThingKind kind);
// The kind a word names exactly (case-sensitive), or none.
std::optional<ThingKind> parse_thing_kind(std::string_view word);

// The key of the area: "" for the Overview, "extensions", ..., "everything", and for a thing its
// kind word, ":" and its key exactly as stored.
std::string area_key(const Area& area);
// The key of one thing's area put into `out` in place of what it held: for lists that name the
// area of every row, without a string made per row.
void set_thing_key(std::string& out, ThingKind thing, std::string_view key);

// The area a key names, or none when it names no area here: a word no area has, or a kind of
// thing there is none of before the colon.
std::optional<Area> read_area(std::string_view key);
// The area a key names. Never fails: what names nothing here is the Overview.
Area parse_area(std::string_view key);

// The area to show after an action whose request names no area of its own.
Area area_of_action(std::string_view action);

// The English title of the area; whoever shows it translates it.
std::string_view area_title(const Area& area);

// The area that holds things of the kind.
Area area_of_kind(ThingKind kind);

}  // namespace quolix
