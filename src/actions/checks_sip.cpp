/*
 * Decides whether a typed provider host or SIP user name can be stored, and returns it unchanged
 * or refuses it with a translated sentence. A host is first cut into name and port, where a bad
 * port or bracket already ends the check; then the name's length is checked, and last its form.
 * The pieces of a split host are views into the caller's text, so that text must outlive them.
 */
#include "actions/checks_sip.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view host_sentence =
    "The provider's host is a name or an address, with a port after a colon if it needs one, and nothing else: for "
    "example sip.example.com or 192.0.2.10:5060.";
constexpr std::string_view sip_user_sentence =
    "{field} may hold only the letters A to Z, digits and - _ . ! ~ * ' ( ) + & = $: Asterisk reads nothing else in "
    "a SIP address as it was stored.";

constexpr std::string_view sip_user_marks = "-_.!~*'()+&=$";
constexpr std::size_t longest_label = 63;
constexpr unsigned long long highest_port = 65535;

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Labels of letters, digits and inner dashes, joined by single dots.
bool is_sip_host_name(std::string_view name) {
    if (name.empty()) return false;
    for (const auto& label : split(name, '.')) {
        // A label of 63 characters passes, one of 64 does not.
        if (label.empty() || label.size() > longest_label) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return is_ascii_letter_or_digit(c) || c == '-'; })) {
            return false;
        }
    }
    return true;
}

// The inside of "[...]": hexadecimal digits, colons and the dots of an embedded IPv4 address.
bool is_ipv6_inside(std::string_view inside) {
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(), [](char c) { return is_hex_digit(c) || c == ':' || c == '.'; });
}

bool is_port(std::string_view port) {
    unsigned long long number = 0;
    // The digits are tested first because parse_unsigned would also take a leading "+". "0" parses
    // but fails the last test.
    return !port.empty() && is_ascii_digits(port) && parse_unsigned(port, highest_port, number) && number >= 1;
}

}  // namespace

std::optional<HostAndPort> split_host_and_port(std::string_view host) {
    HostAndPort split{.name = host};
    // The bracket is looked for first, since the colons inside an IPv6 address would otherwise be
    // taken for the one before a port.
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[2001:db8::1]:5060" close is 12, so the name is the 11 characters "2001:db8::1" and
        // ":5060" is left for the port.
        split.name = host.substr(1, close - 1);
        split.bracketed = true;
        std::string_view after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            split.port = after.substr(1);
            if (!is_port(split.port)) return std::nullopt;
        }
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        split.name = host.substr(0, colon);
        split.port = host.substr(colon + 1);
        // A colon with nothing after it is refused here, so an empty port in the result means none
        // was given. An IPv6 address without brackets fails here too: "2001:db8::1" would have the
        // port "db8::1".
        if (!is_port(split.port)) return std::nullopt;
    }
    return split;
}

bool is_host_part(const HostAndPort& split) {
    return split.bracketed ? is_ipv6_inside(split.name) : is_sip_host_name(split.name);
}

Result<std::string> check_trunk_host(Language language, std::string_view host) {
    auto split = split_host_and_port(host);
    if (!split) return Error::sentence(say(language, host_sentence));
    // The port does not count. A name over the limit in bytes but not in characters passes
    // check_length, and is_host_part then refuses its non-ASCII letters.
    if (split->name.size() > host_field.most) {
        if (auto length = check_length(language, host_field, split->name); !length) return length.error();
    }
    if (!is_host_part(*split)) return Error::sentence(say(language, host_sentence));
    return std::string(host);
}

Result<std::string> check_sip_user(Language language, const TextField& field, std::string_view user) {
    // Empty text passes, as all_of is true for no characters.
    bool fits = std::all_of(user.begin(), user.end(), [](char c) {
        return is_ascii_letter_or_digit(c) || sip_user_marks.find(c) != std::string_view::npos;
    });
    if (!fits) {
        return Error::sentence(say(language, sip_user_sentence, {{"field", translate(language, field.label)}}));
    }
    if (auto length = check_length(language, field, user); !length) return length.error();
    return std::string(user);
}

}  // namespace quolix
