#pragma once
// Checks of the one number space that extensions, ring groups, queues and menus share, of call
// targets in it, of what an outbound pattern would carry away from it, and of the emergency
// numbers' way out. They read with the action's transaction (transaction.hpp); a row a check
// finds in the number space is locked against removal until that transaction ends, so a thing
// that a new row points at by its number cannot vanish under it.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.hpp"
#include "actions/transaction.hpp"
#include "asterisk/routing_data.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

// One kind of configured thing that is known by a name in Asterisk: where its names are kept,
// and the label that says what a name is taken by (an English catalogue text).
struct NamedKind {
    std::string_view table;
    std::string_view column;
    std::string_view label;
};

inline constexpr NamedKind extension_kind{"endpoints", "extension", "an extension"};
inline constexpr NamedKind ring_group_kind{"ring_groups", "number", "a ring group"};
inline constexpr NamedKind queue_kind{"call_queues", "number", "a queue"};
inline constexpr NamedKind menu_kind{"menus", "number", "a menu"};
inline constexpr NamedKind trunk_kind{"trunks", "name", "a trunk"};

// The kinds dialled by a number, in the order they are probed.
inline constexpr NamedKind number_kinds[] = {extension_kind, ring_group_kind, queue_kind, menu_kind};

// The kind's label when a row of it has the value, none when the value is free, or the English
// sentence "Could not check whether {value} is free: {error}".
Result<std::optional<std::string>> number_taken(Reader& reader, const NamedKind& kind, std::string_view value);

// Every number an extension, a ring group, a queue or a menu has here (what a move must not
// number anything it makes up as), each with the English label of what has it ("a queue"), or a
// database Error with the server's text.
Result<std::map<std::string, std::string, std::less<>>> read_office_numbers(Reader& reader);

// The label of the first number kind that has the number, none, or number_taken's sentence.
Result<std::optional<std::string>> what_is_on(Reader& reader, std::string_view number);

// Accepts an empty target or one that something answers; refuses a target nothing answers.
Status check_target(Reader& reader, Language language, std::string_view target);

// The argument "closed_target", trimmed: empty, or a number that something answers.
Result<std::string> read_closed_target(Reader& reader, Language language, const Arguments& args);

// An internal number and what it is (an English label).
struct CarriedNumber {
    std::string number;
    std::string what;
    bool operator==(const CarriedNumber&) const = default;
};

// The first internal number (other than an emergency number) that the pattern would carry out of
// the building, none, or the English sentence "Could not check what {pattern} would carry away:
// {error}".
Result<std::optional<CarriedNumber>> find_carried_number(Reader& reader, std::string_view pattern);

// Accepts a number of two characters or more; refuses one digit, which no phone could ring.
Status check_two_digits(Language language, std::string_view number);

// Selects the routes a change takes away from the live routes.
using RouteFilter = std::function<bool(const asterisk::DialRoute&)>;

// The emergency numbers, in their order, that a change would leave with no way out: each one that
// a route of `live` carries and no route of `live` outside `taken_away` carries. A number that
// was carried by nothing before is not the change's doing and is not named. When the live routes
// are unknown (none), nothing shows that any number stays carried, so every emergency number is
// named.
std::vector<std::string> emergency_numbers_lost(const std::optional<asterisk::RoutingTables>& live,
                                                const RouteFilter& taken_away);

// The same over the live routes as the dial plan is rendered from them, read with the action's
// transaction; routes that cannot be read count as unknown. The caller holds the emergency
// routes' guard, so no other change of the routes lands between this check and its write.
std::vector<std::string> emergency_numbers_lost(Reader& reader, const RouteFilter& taken_away);

// The numbers joined by the translated " or " ("110 or 112").
std::string join_with_or(Language language, const std::vector<std::string>& numbers);

}  // namespace quolix
