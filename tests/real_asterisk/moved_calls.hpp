#pragma once
// What the cases that carry a move over into the running Asterisk share: providers' rows in the
// old systems' files, where a call goes after the move, and the things a case's move brings that
// go again when the case ends.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "real_asterisk/door_move.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {

// A FreePBX trunk over PJSIP at a provider on this machine.
inline std::string freepbx_trunk_rows(int id, const Provider& provider, const std::string& user, const std::string& secret) {
    return fmt::format("('{0}','sip_server','127.0.0.1'),('{0}','sip_server_port','{1}'),('{0}','username','{2}'),"
                       "('{0}','secret','{3}')",
                       id, provider.port(), user, secret);
}

// Whether `needle` is among the texts; for readable failures.
inline bool holds(const std::vector<std::string>& texts, const std::string& needle) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(needle) != std::string::npos; });
}

// The steps the carrying over refused, but for the any-hour schedule that an earlier move into
// the same office made already: the cases share one office.
inline std::vector<std::string> refused_steps(const DoorMove& move) {
    std::vector<std::string> refused = move.refused();
    std::erase_if(refused, [](const std::string& entry) {
        return entry.starts_with("schedule At any hour") &&
               entry.find("There is already a schedule called At any hour") != std::string::npos;
    });
    return refused;
}

// Dials `number` from `phone` and waits for the INVITE at `provider` that asks for `dialled`;
// whether it came, and the call ended (the provider turns every call away busy).
inline ::testing::AssertionResult goes_out(Phone& phone, const std::string& number, const Provider& provider,
                                    const std::string& dialled) {
    const std::size_t mark = phone.log_size();
    phone.call(number);
    const auto invite = provider.wait_for("INVITE", fmt::format("INVITE sip:{}@", dialled));
    const bool ended = phone.log_shows("is DISCONNECTED", mark).operator bool();
    if (!invite) return ::testing::AssertionFailure() << number << " never reached the provider as " << dialled;
    if (!ended) return ::testing::AssertionFailure() << number << ": the call did not end";
    return ::testing::AssertionSuccess();
}

// How many INVITEs for `dialled` the provider took.
inline std::size_t invites_for(const Provider& provider, const std::string& dialled) {
    const auto taken = provider.taken();
    return static_cast<std::size_t>(std::count_if(taken.begin(), taken.end(), [&](const SipRequest& request) {
        return request.method == "INVITE" && request.text.find(fmt::format("INVITE sip:{}@", dialled)) != std::string::npos;
    }));
}

// A 3CX provider on this machine and its line.
struct ThreeCxTrunk {
    std::string gateway;
    std::string line;
};

inline ThreeCxTrunk threecx_trunk(const std::string& name, const Provider& provider, const std::string& user,
                           const std::string& secret) {
    return {fmt::format("<VoipProvider><Name>{}</Name><Host>127.0.0.1</Host><ProxyPort>{}</ProxyPort></VoipProvider>",
                        name, provider.port()),
            fmt::format("<ExternalLine><Gateway>{}</Gateway><AuthID>{}</AuthID><AuthPassword>{}</AuthPassword>"
                        "</ExternalLine>",
                        name, user, secret)};
}

inline std::string threecx_rule(const std::string& name, int priority, const std::string& prefixes, const std::string& gateway) {
    const std::string routes =
        gateway.empty() ? std::string()
                        : fmt::format("<OutboundRoute><Gateway>{}</Gateway><StripDigits>0</StripDigits><Prepend></Prepend>"
                                      "<CallerID></CallerID></OutboundRoute>",
                                      gateway);
    return fmt::format("<OutboundRule><Name>{}</Name><Priority>{}</Priority><Prefix>{}</Prefix><NumberLengths>"
                       "</NumberLengths><OutboundRoutes>{}</OutboundRoutes></OutboundRule>",
                       name, priority, prefixes, routes);
}

// Calls a number from outside the way a trunk would hand it to the dial plan, and waits until
// `rings` rings; whether it did. The ringing phone then turns the call away.
inline ::testing::AssertionResult rings_when_called(Office& office, const std::string& number, Phone& rings) {
    const std::size_t mark = rings.log_size();
    office.rx(fmt::format("channel originate Local/{}@quolix-inbound application Wait 20", number));
    const bool rang = rings.log_shows("Incoming call", mark).operator bool();
    rings.hang_up();
    if (!rang) return ::testing::AssertionFailure() << number << " did not ring " << rings.extension();
    rings.log_shows("is DISCONNECTED", mark);
    return ::testing::AssertionSuccess();
}

// A day off that a moved plan brought into the office goes when the case ends: a day off closes
// every number, those of later cases too.
struct DayOffGoes {
    Office& office;
    std::string name;
    ~DayOffGoes() { office.press("holiday.remove", {{"key", name}, {"confirm", "yes"}}); }
};

}  // namespace quolix::testing::real
