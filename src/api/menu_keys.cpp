#include "api/menu_keys.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::api {

bool is_menu_key(std::string_view key) {
    return key.size() == 1 && ((key[0] >= '0' && key[0] <= '9') || key[0] == '*' || key[0] == '#');
}

std::string not_a_key_sentence(std::string_view key) {
    return fmt::format("{} is not a key: a menu key is one of 0 to 9, * or #.", shown_text(key));
}

OrHalt<std::string> keys_argument(const MenuKeys& choices) {
    std::string written;
    for (const auto& [key, target] : choices) {
        if (!is_menu_key(key)) return Halt{.status = 422, .sentence = not_a_key_sentence(key)};
        if (target.find_first_of(",=") != std::string::npos) {
            return Halt{.status = 422,
                        .sentence = fmt::format("Nothing answers {}, so a caller sent there reaches nobody.", target)};
        }
        if (!written.empty()) written += ',';
        written += key + '=' + target;
    }
    return written;
}

}  // namespace quolix::api
