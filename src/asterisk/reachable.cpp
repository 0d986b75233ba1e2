#include "asterisk/reachable.hpp"

#include "asterisk/dial_text.hpp"

namespace quolix::asterisk {

void append_phone_is_there(std::string& out, std::string_view extension) {
    append_format(out, R"("${{DEVICE_STATE(PJSIP/{0})}}" != "UNAVAILABLE" & "${{DEVICE_STATE(PJSIP/{0})}}" != "INVALID")",
                  extension);
}

std::string phone_is_there(std::string_view extension) {
    std::string out;
    append_phone_is_there(out, extension);
    return out;
}

}  // namespace quolix::asterisk
