#pragma once
// What the watch says: that a check went wrong, that it is well again, or a test somebody asked
// for; its sentences and the JSON the webhook is sent.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "snapshot/attention.hpp"

namespace quolix {

struct WrongAlert {
    Finding finding;
    bool operator==(const WrongAlert&) const = default;
};
struct BetterAlert {
    std::string check;
    std::string what;  // the title the check had when it was told wrong
    bool operator==(const BetterAlert&) const = default;
};
struct TestAlert {
    bool operator==(const TestAlert&) const = default;
};
using Alert = std::variant<WrongAlert, BetterAlert, TestAlert>;

// The check key: the finding's key, the check, or "test".
std::string alert_check(const Alert& alert);
// "wrong", "better" or "test".
std::string_view alert_state(const Alert& alert);
// What the mail's subject names: the finding's title, the remembered title, or "a test alert"
// translated.
std::string alert_what(const Alert& alert, Language language);
// The alert's sentence in the language.
std::string alert_sentence(const Alert& alert, Language language);

// The webhook's body: check, installation, state and text ("quolix {installation}: {sentence}"),
// members in that order (by name).
nlohmann::json build_alert_payload(const Alert& alert, const std::string& installation, Language language);

}  // namespace quolix
