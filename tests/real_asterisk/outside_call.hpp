#pragma once
// Calls from outside without a provider: a local channel into the inbound context, as a trunk
// hands a call to the dial plan, whose other end waits; and calls from a handset the same way.
// The case waits for them to end before it ends, so that no call of its own is counted by the
// next.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {

// A call from outside to `number`.
inline void call_in(Office& office, const std::string& number) {
    office.rx(fmt::format("channel originate Local/{}@quolix-inbound application Wait 30", number));
}

// A call from a handset of the office to `number`, as a Local channel whose other end waits long
// enough for any case.
inline void call_from_inside(Office& office, const std::string& number) {
    office.rx(fmt::format("channel originate Local/{}@quolix-internal application Wait 90", number));
}

// Ends every call there is: the case has seen where its calls went.
inline void hang_up_all(Office& office) { office.rx("channel request hangup all"); }

// How often `needle` stands in `text`.
inline std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Whether every channel has gone and every call is written down as ended, within `limit`.
inline bool calls_ended(Office& office, std::chrono::milliseconds limit = 40s) {
    return poll_until(
        [&] {
            return office.rx("core show channels count").find("0 active channels") != std::string::npos &&
                   office.query("SELECT count(*) FROM calls WHERE ended_at IS NULL") == "0";
        },
        limit);
}

// The SIP address of `number` at the host of a registered contact ("<sip:203@127.0.0.1:5060>").
inline std::string call_to(const std::string& contact, const std::string& number) {
    std::string uri = contact;
    if (auto open = uri.find('<'); open != std::string::npos) uri = uri.substr(open + 1, uri.find('>') - open - 1);
    return "sip:" + number + uri.substr(uri.find('@'));
}

// The size of the largest recording in a mailbox's tmp folder: how far a message being left has come.
inline std::uintmax_t recorded_bytes(const std::filesystem::path& mailbox) {
    std::uintmax_t largest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(mailbox / "tmp", error)) {
        largest = std::max(largest, entry.file_size(error));
    }
    return largest;
}

}  // namespace quolix::testing::real
