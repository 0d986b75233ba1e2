#include "watch/alert.hpp"

namespace quolix {

std::string alert_check(const Alert& alert) {
    if (const auto* wrong = std::get_if<WrongAlert>(&alert)) return wrong->finding.key;
    if (const auto* better = std::get_if<BetterAlert>(&alert)) return better->check;
    return "test";
}

std::string_view alert_state(const Alert& alert) {
    if (std::holds_alternative<WrongAlert>(alert)) return "wrong";
    if (std::holds_alternative<BetterAlert>(alert)) return "better";
    return "test";
}

std::string alert_what(const Alert& alert, Language language) {
    if (const auto* wrong = std::get_if<WrongAlert>(&alert)) return wrong->finding.title;
    if (const auto* better = std::get_if<BetterAlert>(&alert)) return better->what;
    return std::string(translate(language, "a test alert"));
}

std::string alert_sentence(const Alert& alert, Language language) {
    if (const auto* wrong = std::get_if<WrongAlert>(&alert)) {
        return say(language, "{what}: {why}", {{"what", wrong->finding.title}, {"why", wrong->finding.sentence}});
    }
    if (const auto* better = std::get_if<BetterAlert>(&alert)) {
        return say(language, "{what} is well again.", {{"what", better->what}});
    }
    return std::string(translate(
        language, "This is a test alert. Nothing is wrong, somebody pressed the key that proves one of these would arrive."));
}

nlohmann::json build_alert_payload(const Alert& alert, const std::string& installation, Language language) {
    // nlohmann::json keeps an object's members sorted by name, which is the order the payload has.
    nlohmann::json payload = nlohmann::json::object();
    payload["check"] = alert_check(alert);
    payload["installation"] = installation;
    payload["state"] = alert_state(alert);
    payload["text"] = say(language, "quolix {installation}: {sentence}",
                          {{"installation", installation}, {"sentence", alert_sentence(alert, language)}});
    return payload;
}

}  // namespace quolix
