/*
 * Writes dial-plan text for patterns whose trunks are all off: one function sends a matching call
 * on to the outbound context, the other writes the context that plays the busy announcement and
 * hangs up.
 */
#include "asterisk/stranded_routes.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"

namespace quolix::asterisk {

std::string write_stranded_lines(const std::vector<std::string>& patterns) {
    std::string out;
    for (const auto& pattern : patterns) {
        out += fmt::format("exten => {},1,Goto(quolix-outbound,{},1)\n", pattern, number_or_invalid("EXTEN"));
    }
    return out;
}

std::string write_stranded_routes(const std::vector<std::string>& patterns) {
    std::string out = fmt::format("\n[{}]\n", stranded_routes_context);
    for (const auto& pattern : patterns) {
        // The doubled braces come out of fmt as ${EXTEN}, which Asterisk fills in during the call.
        out += fmt::format(
            "; {}: every trunk of this route is switched off.\n"
            "exten => {},1,NoOp(quolix: outbound ${{EXTEN}}, no trunk of its route is on)\n"
            " same => n,Playback(all-circuits-busy-now)\n"
            " same => n,Hangup()\n",
            pattern, pattern);
    }
    return out;
}

}  // namespace quolix::asterisk
