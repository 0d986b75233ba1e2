/*
 * Sorts an Authorization value into ours, wrong secret or unknown, and words the cause of a
 * refusal as a WARNING line. The caller joins the two halves: it maps the login result to a
 * DialplanRefusal and hands that to say, which gets its text from describe_dialplan_refusal. Only
 * the log keeps state, a last time for each cause, shared between threads behind a mutex.
 */
#include "web/dialplan_refusals.hpp"

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/dialplan_secret.hpp"
#include "core/log.hpp"
#include "credentials/tokens.hpp"

namespace quolix::web {

DialplanLogin check_dialplan_login(std::string_view authorization, std::string_view secret) {
    const std::optional<std::string> credentials = authorization_credentials(std::string(authorization), "Basic");
    if (!credentials) return DialplanLogin::unknown;
    const std::optional<std::string> pair = decode_base64(*credentials);
    if (!pair) return DialplanLogin::unknown;
    // The first colon splits the pair, so "name:a:b" yields the secret "a:b": a secret may hold
    // colons, the login name may not.
    const std::size_t colon = pair->find(':');
    if (colon == std::string::npos || std::string_view(*pair).substr(0, colon) != dialplan_login_name) {
        return DialplanLogin::unknown;
    }
    // An empty secret is no secret: constant_time_eq never matches it.
    if (constant_time_eq(std::string_view(*pair).substr(colon + 1), secret)) return DialplanLogin::ours;
    return DialplanLogin::wrong_secret;
}

std::string describe_dialplan_refusal(DialplanRefusal refusal) {
    constexpr std::string_view refused = "a call back from the dial plan was refused: ";
    constexpr std::string_view write_again =
        "Write Asterisk's files with this quolix (quolix config write and the folder of QUOLIX_ASTERISK_CONFIG) and "
        "reload Asterisk";
    switch (refusal) {
    case DialplanRefusal::wrong_secret:
        return fmt::format("{}it logs in with another secret than QUOLIX_DIALPLAN_SECRET of this service, so its "
                           "wake-ups, caller names, recordings on request and call backs go unanswered. {} so that "
                           "both hold the same one",
                           refused, write_again);
    case DialplanRefusal::unknown_login:
        return fmt::format("{}it logs in in a way this quolix does not know, as a dial plan written by a newer "
                           "release may. {}, or run the release that wrote it",
                           refused, write_again);
    case DialplanRefusal::no_login:
        return fmt::format("{}it does not log in, as dial plans of earlier releases did not, and the dial plan that "
                           "logs in was made live here, so none is taken without its login. {}",
                           refused, write_again);
    case DialplanRefusal::wrong_older_secret:
        return fmt::format("{}it sends a secret of its own (as dial plans of earlier releases did) that is not "
                           "QUOLIX_DIALPLAN_SECRET of this service. {}",
                           refused, write_again);
    case DialplanRefusal::no_secret:
        return fmt::format("{}it carries neither the dial plan's login nor a secret. {}", refused, write_again);
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return std::string(refused);
}

void DialplanRefusalLog::say(DialplanRefusal refusal) {
    // The enumerator's value is the index into both arrays, so a new cause needs `causes` raised
    // with it.
    const auto index = static_cast<std::size_t>(refusal);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        // ever_ lets the first refusal through whatever the clock reads, since a zero said_ could
        // look recent. A suppressed call leaves said_ alone: with a minute's quiet, refusals at 0,
        // 30 and 61 seconds write at 0 and 61.
        if (ever_[index] && now - said_[index] < quiet_) return;
        ever_[index] = true;
        said_[index] = now;
    }
    // Printed after the lock is released, so a slow standard error does not hold up other threads.
    print_err(fmt::format("WARNING   {}", describe_dialplan_refusal(refusal)));
}

}  // namespace quolix::web
