#pragma once
// Checks of the parts of a trunk that Asterisk writes into SIP addresses: the provider's host
// ("sip:" and the host make the registrar and the address of record) and the user names
// ("sip:{user}@{host}" registers, the from-user goes into the From of every call out).

#include <optional>
#include <string>
#include <string_view>

#include "actions/checks_stored.hpp"
#include "core/language.hpp"
#include "core/result.hpp"

namespace quolix {

inline constexpr TextField host_field{"The provider's host", longest_host_name};
inline constexpr TextField username_field{"The username at the provider", longest_sip_user};
inline constexpr TextField from_user_field{"The from-user", longest_sip_user};
inline constexpr TextField trunk_name_field{"The trunk's name", longest_trunk_name};
inline constexpr TextField trunk_secret_field{"The trunk's secret", longest_trunk_secret};

// A host as it was typed, cut at its port: the name (the inside of the brackets of an IPv6
// address) and the port after a colon, 1 to 65535, or empty where none was given. Nothing when
// the port or the brackets are not well formed; the name itself is not judged here.
struct HostAndPort {
    std::string_view name;
    std::string_view port;
    bool bracketed = false;
};
std::optional<HostAndPort> split_host_and_port(std::string_view host);

// Whether the name of a split host is a host: labels of letters, digits and inner dashes joined by
// single dots (an IPv4 address among them), or an IPv6 address where it stood in brackets.
bool is_host_part(const HostAndPort& split);

// The provider's host as Asterisk reads it after "sip:": a name of letters, digits, dashes and
// dots (an IPv4 address among them) or an IPv6 address in brackets, then optionally ":" and a
// port from 1 to 65535; nothing else, so no comma (which Asterisk reads as a second contact),
// no "sip:", no user part and no blank. At most 253 characters before the port.
Result<std::string> check_trunk_host(Language language, std::string_view host);

// A user part of a SIP address, or the empty text where the field allows none: ASCII letters,
// digits and - _ . ! ~ * ' ( ) + & = $ only (what Asterisk takes in a from-user and in a URI's
// user part as it is, without escapes), at most the field's length.
Result<std::string> check_sip_user(Language language, const TextField& field, std::string_view user);

}  // namespace quolix
