#include "mail/mail_headers.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace quolix {
namespace {

// An encoded word's own length limit, and the bytes of text that fit into one.
constexpr std::size_t encoded_word_bytes = 45;  // 60 base64 characters plus "=?UTF-8?B?" and "?="

bool is_printable_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::string header_text(std::string_view text) {
    if (is_printable_ascii(text)) return std::string(text);
    // Each word holds whole characters: a UTF-8 sequence is never cut between two words.
    std::string out;
    while (!text.empty()) {
        std::size_t take = std::min(text.size(), encoded_word_bytes);
        while (take < text.size() && take > 1 && is_continuation_byte(text[take])) --take;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + encode_base64(text.substr(0, take)) + "?=";
        text.remove_prefix(take);
    }
    return out;
}

std::string mailbox_header(const Mailbox& mailbox) {
    if (mailbox.name.empty()) return mailbox.address;
    const std::string& name = mailbox.name;
    if (!is_printable_ascii(name)) return fmt::format("{} <{}>", header_text(name), mailbox.address);
    // Anything beyond letters, digits and blanks goes into a quoted string.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    });
    if (plain) return fmt::format("{} <{}>", name, mailbox.address);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return fmt::format("{}\" <{}>", quoted, mailbox.address);
}

std::string mail_date(std::chrono::system_clock::time_point when) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} +0000", days[utc.tm_wday], utc.tm_mday, months[utc.tm_mon],
                       utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace quolix
