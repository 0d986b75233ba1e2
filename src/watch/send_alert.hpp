#pragma once
// Telling one alert to everybody who should hear it: a mail to each of the report's recipients
// through the mail server in the settings, and a JSON post to the webhook QUOLIX_ALERT_URL. Every
// step writes a "watch     " line; nothing that fails on the way fails the caller.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "watch/alert.hpp"

namespace quolix {

// How long the webhook may take to answer one post.
inline constexpr std::chrono::milliseconds webhook_limit = std::chrono::seconds(10);

// What went out when an alert was told.
struct AlertDelivery {
    std::vector<std::string> told;  // the addresses whose mail went out, in the order tried
    bool posted = false;            // the webhook answered with a status from 200 to 299
    bool tried = false;             // some way of telling was set up and begun
    bool mailed = false;            // at least one mail was handed to the mail sender
    bool operator==(const AlertDelivery&) const = default;
};

struct AlertOptions {
    std::chrono::milliseconds webhook_limit = quolix::webhook_limit;
    // Trusted authorities for the mail server in place of the system's; empty for the system's.
    std::string mail_ca_file;
};

// Tells the alert: the sentence on standard output, then the mails one after another (all within
// the deadline), then the webhook post, then the time in the setting watch_said_at when anything
// went out. Never fails.
Task<AlertDelivery> send_alert(MonotonicTime deadline, AppState& state, const Alert& alert, AlertOptions options = {});

// The text with the URL left out of it: the whole URL, its user and password, and its path, query
// and fragment, so that an error about the webhook names none of them. Pieces shorter than four
// characters are left out only where they stand as words of their own.
std::string leave_url_out(std::string text, std::string_view url);

}  // namespace quolix
