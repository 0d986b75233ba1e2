#include "asterisk/reachable.hpp"

#include <fmt/format.h>

namespace quolix::asterisk {

std::string phone_is_there(std::string_view extension) {
    return fmt::format(R"("${{DEVICE_STATE(PJSIP/{0})}}" != "UNAVAILABLE" & "${{DEVICE_STATE(PJSIP/{0})}}" != "INVALID")",
                       extension);
}

std::string write_reachable_targets(const std::vector<std::string>& members) {
    std::string out = " same => n,Set(QUOLIX_RING=)\n";
    for (const auto& member : members) {
        out += fmt::format(" same => n,ExecIf($[{}]?Set(QUOLIX_RING=${{QUOLIX_RING}}&PJSIP/{}))\n", phone_is_there(member),
                           member);
    }
    return out;
}

}  // namespace quolix::asterisk
