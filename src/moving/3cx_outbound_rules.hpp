#pragma once
// What the outbound-rules section of the 3CX reader reads of a rule: the rules in the order of
// their priority, a rule's scope (ranges of extensions, departments) as texts for its notes, the
// routes that name a gateway, the number lengths, and the trunks the plan adds already. Only
// direct children are looked at, as in every 3CX lookup.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "moving/xml_tree.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Every `OutboundRule` child.
std::vector<XmlElement> outbound_rule_elements(XmlElement parent);

// The rule's `Priority` text as a signed 32-bit number ("+" or "-" allowed); the largest number
// for a text that is not one, so that such rules come last.
std::int32_t rule_priority(XmlElement rule);

// Sorts the rules by priority, smallest first; equal ones keep their order. A single rule is not
// looked at.
void order_by_priority(std::vector<XmlElement>& rules);

// "{From} to {To}" of every `DNRange` child, or its `From` text alone when `To` is empty.
std::vector<std::string> dn_range_texts(XmlElement parent);

// The own text, unchanged, of every `Group` child that has one other than "__DEFAULT__".
std::vector<std::string_view> department_names(XmlElement parent);

// "extension {}" of every range text, then "the department {}" of every name.
std::vector<std::string> rule_scope_texts(const std::vector<std::string>& ranges,
                                          const std::vector<std::string_view>& names);

// The `OutboundRoute` children whose `Gateway` text is not empty.
std::vector<XmlElement> gateway_routes(XmlElement parent);

// The unsigned numbers between the commas of the text, trimmed; a piece that is no number
// ("+" allowed, nothing beyond 64 bits) is dropped.
std::vector<std::uint64_t> parse_lengths(std::string_view text);

std::vector<std::string> owned_texts(const std::vector<std::string_view>& texts);

// The `trunk_name` text of every `trunk.add` step, each once, in byte order.
std::set<std::string, std::less<>> planned_trunk_names(const std::vector<Step>& steps);

}  // namespace quolix::moving
