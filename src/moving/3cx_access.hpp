#pragma once
// The ways every section of the 3CX reader looks into the tenant beyond the plain lookups: the
// numbered things under the tenant's DN, PIN protection, and a prompt's recording in the backup.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moving/3cx_lookups.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The children named `kind` ("Extension", "RingGroup", "Queue", "IVR", ...) of the tenant's first
// `DN` child, in document order; nothing without a `DN` child.
std::vector<XmlElement> dn_children(XmlElement tenant, std::string_view kind);

// The children named `name` whose `Internal` text is not exactly "True".
std::vector<XmlElement> non_internal_children(XmlElement parent, std::string_view name);

// Whether the element's first `Properties` child holds a `DNProperty` named "PINPROTECTIONIVR"
// whose `Value` is "1" or "True".
bool is_pin_protected(XmlElement element);

// The backup member that holds the prompt file: of the members outside "Certificates/" whose file
// part is the prompt (ASCII letters in either case), the first under "httpprompts/", else the
// first. The prompt itself for a configuration read without its backup; none for an empty prompt
// or when no member fits. The view is the list's or the prompt's.
std::optional<std::string_view> find_recording(const std::vector<std::string>& member_names, std::string_view prompt);

// What a step plays for the prompt ("quolix/{sound name}"), once its recording is registered with
// the plan under the stem of its file name; none when find_recording finds none.
std::optional<std::string> prompt_sound(const std::vector<std::string>& member_names, std::string_view prompt,
                                        Plan& plan);

}  // namespace quolix::moving
