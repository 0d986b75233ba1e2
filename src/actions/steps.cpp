#include "actions/steps.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/text.hpp"

namespace quolix {
namespace {

// The longest local part and domain that mail servers must take.
constexpr std::size_t longest_local_part = 64;
constexpr std::size_t longest_domain = 255;
constexpr std::size_t longest_label = 63;

constexpr std::string_view pattern_characters = "0123456789!#*+-.NXZ[]_";

bool is_beyond_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || is_beyond_ascii(c);
}

// The characters of an atom of a local part besides letters and digits.
bool is_atom_character(char c) {
    return is_letter_or_digit(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool is_local_part(std::string_view local) {
    if (local.empty() || local.size() > longest_local_part) return false;
    for (const auto& atom : split(local, '.')) {
        if (atom.empty() || !std::all_of(atom.begin(), atom.end(), is_atom_character)) return false;
    }
    return true;
}

bool is_domain(std::string_view domain) {
    if (domain.empty() || domain.size() > longest_domain) return false;
    if (domain.front() == '[') {
        // An address literal such as [192.0.2.1] or [IPv6:2001:db8::1].
        if (domain.size() < 3 || domain.back() != ']') return false;
        auto inner = domain.substr(1, domain.size() - 2);
        return std::all_of(inner.begin(), inner.end(),
                           [](char c) { return is_letter_or_digit(c) || c == '.' || c == ':'; }) &&
               !std::any_of(inner.begin(), inner.end(), is_beyond_ascii);
    }
    for (const auto& label : split(domain, '.')) {
        if (label.empty() || label.size() > longest_label) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return is_letter_or_digit(c) || c == '-'; })) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_mail_address(std::string_view text) {
    if (!is_valid_utf8(text)) return false;
    auto at = text.rfind('@');
    if (at == std::string_view::npos) return false;
    return is_local_part(text.substr(0, at)) && is_domain(text.substr(at + 1));
}

bool is_pattern_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return pattern_characters.find(c) != std::string_view::npos; });
}

}  // namespace quolix
