#pragma once
// The limits of the stored values that Asterisk reads, in one place: the actions' checks enforce
// them and the API description states them. A value past its limit is one Asterisk cuts, skips or
// misreads (its buffers for a caller id name, a mailbox's full name and a pause reason hold 79
// bytes; an extension and a context name 79 characters).

#include <cstddef>
#include <string_view>

namespace quolix {

// In UTF-8 bytes.
inline constexpr std::size_t longest_display_name = 79;
inline constexpr std::size_t longest_pause_reason = 79;
// In characters. A schedule's name becomes its dial-plan context's name after "quolix-schedule-",
// an umlaut written with two letters.
inline constexpr std::size_t longest_schedule_name = 30;
inline constexpr std::size_t longest_label = 80;
inline constexpr std::size_t longest_day_off_name = 80;
// A number arriving from outside, an outbound pattern and an internal number alike.
inline constexpr std::size_t longest_dial_pattern = 79;
inline constexpr std::size_t longest_host_name = 253;
// The host's name, or an address in brackets, with ":" and a port of up to five digits.
inline constexpr std::size_t longest_host = longest_host_name + 6;
inline constexpr std::size_t longest_sip_user = 128;
// A trunk's name is the id of its endpoint, address of record, authentication and registration,
// which Asterisk's own realtime tables keep in 40 characters (so a channel "PJSIP/{name}-…"
// stays within the 79 a call record keeps); they keep a password in 80.
inline constexpr std::size_t longest_trunk_name = 40;
inline constexpr std::size_t longest_trunk_secret = 80;

// The characters a trunk's username and from-user may hold, as a regular expression.
inline constexpr std::string_view sip_user_pattern = "^[A-Za-z0-9!$&'()*+.=_~-]*$";
// A host name of letters, digits and dashes between dots, or an IPv6 address in brackets, with
// an optional port.
inline constexpr std::string_view host_pattern =
    "^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])"
    "(:[0-9]{1,5})?$";
// The characters of a dial pattern; the finer rules (brackets, dashes) are the checks' own.
inline constexpr std::string_view dial_pattern_characters = "^[0-9!#*+.NXZ\\[\\]_-]*$";

}  // namespace quolix
