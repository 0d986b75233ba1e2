#pragma once
// What the sections of the 3CX reader find in the configuration, each by looking at the direct
// children of one element: never further down, names matched byte for byte by their local name,
// and a missing parent found to hold nothing. Texts given as views are borrowed from the
// document (or from the list passed in) unless a lookup gives owned texts.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "moving/xml_tree.hpp"

namespace quolix::moving {

using TextPair = std::pair<std::string_view, std::string_view>;
using NumberSet = std::set<std::string, std::less<>>;

// The children of the parent that are elements named `name`, in document order.
std::vector<XmlElement> named_children(XmlElement parent, std::string_view name);

// The `Number` text of every child named `kind`, one entry per child (empty without `Number`).
std::vector<std::string_view> special_numbers(XmlElement parent, std::string_view kind);

// The first `ExternalLine` child whose `Gateway` text is `wanted`.
XmlElement line_of_provider(XmlElement parent, std::string_view wanted);

// The first `OutboundParam` child whose `ParamName` attribute is exactly "FromUserPart".
XmlElement from_user_param(XmlElement parent);

// Whether some `Gateway` child is named `wanted` and has the `Internal` text "True" exactly.
bool is_internal_gateway(XmlElement parent, std::string_view wanted);

// The next `Gateway` child whose `Internal` text is not exactly "True"; nothing at the end.
XmlElement next_device_gateway(ChildWalk& walk);

// Every `ExternalLineRule` child.
std::vector<XmlElement> line_rule_elements(XmlElement parent);

// The pieces between commas, trimmed of Unicode white space, the empty ones dropped.
std::vector<std::string_view> split_list(std::string_view text);

// The texts of the list that `seen` does not hold yet, each once, in the list's order; each
// taken text is added to `seen`. The views are those of the list.
std::vector<std::string_view> new_numbers(const std::vector<std::string_view>& list, NumberSet& seen);

// The first `FwdProfile` child whose `Name` text is `wanted`.
XmlElement profile_named(XmlElement parent, std::string_view wanted);

// The first `Group` child whose `Name` text is "__DEFAULT__".
XmlElement default_group(XmlElement parent);

// The `begin` and `end` attributes of every `PeriodOfDay` child that has both.
std::vector<TextPair> day_periods(XmlElement element);

// "{} to {}" of every pair.
std::vector<std::string> period_texts(const std::vector<TextPair>& pairs);

// The `DN` attribute of the next `Member` child that has one, unchanged; none at the end.
std::optional<std::string_view> next_member_dn(ChildWalk& walk);

// The member names outside "Certificates/" whose last part ("/"-separated) is `file` with ASCII
// letters compared regardless of case. The views are those of the list.
std::vector<std::string_view> backup_members_named(const std::vector<std::string>& names, std::string_view file);

}  // namespace quolix::moving
