#include "asterisk/reachable.hpp"

#include <fmt/format.h>

namespace quolix::asterisk {

std::string phone_is_there(std::string_view extension) {
    return fmt::format(R"("${{DEVICE_STATE(PJSIP/{0})}}" != "UNAVAILABLE" & "${{DEVICE_STATE(PJSIP/{0})}}" != "INVALID")",
                       extension);
}

}  // namespace quolix::asterisk
