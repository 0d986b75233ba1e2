#include "screens/recording_words.hpp"

namespace quolix {

bool records_calls(std::string_view own, std::string_view installation) {
    return own == "all" || (own != "none" && installation == "all");
}

std::string recording_words(std::string_view own, std::string_view installation, Language language) {
    return say(language, records_calls(own, installation) ? "every call" : "off");
}

Options recording_options() {
    return {{"", "Whatever the installation does"},
            {"all", "Every call, always"},
            {"none", "Never, whatever the installation does"}};
}

std::string voicemail_words(std::string_view mail, std::string_view voicemail_mode, Language language) {
    if (voicemail_mode != "all") return say(language, "off");
    return mail.empty() ? say(language, "on") : std::string(mail);
}

}  // namespace quolix
