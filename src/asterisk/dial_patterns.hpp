#pragma once
// Asterisk's dial patterns as the server itself reads them, to tell which numbers the outbound
// routes carry, and the data of one route as it is dialled: its chain of trunks and the number
// handed to them.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// The numbers every installation must be able to call, checked in this order.
inline constexpr std::array<std::string_view, 2> emergency_numbers = {"110", "112"};

// True when the pattern matches the whole number. A pattern that is empty or does not begin
// with "_" matches only the same text. After "_": X any digit, Z 1-9, N 2-9 (either case); [..]
// one character of a set with ranges a-b; "-" is ignored; "." needs at least one more character
// and then matches the rest; "!" matches the rest, nothing included; any other character stands
// for itself. Characters are compared by code point.
bool match_dial_pattern(std::string_view pattern, std::string_view number);

// How many characters the shortest number that the pattern matches has, read as
// match_dial_pattern reads it: "_9" and "_9!" match "9", "_9." matches two characters at least.
std::size_t shortest_dial_number(std::string_view pattern);

// The numbers, in input order, that no pattern of the tables' routes matches.
std::vector<std::string> find_uncarried_numbers(std::span<const std::string_view> numbers, const RoutingTables& tables);

// The trunks a route tries in order: its own, then every fallback, repeats kept.
std::vector<std::string> trunk_chain(const DialRoute& route);

// The number as it is handed to the trunks: the prefix put in front of ${EXTEN}, with the
// route's first `strip` digits taken off when that is 1 or more.
std::string dial_expression(const DialRoute& route);

}  // namespace quolix::asterisk
