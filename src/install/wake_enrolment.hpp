#pragma once
// Enrolment with the maker's push service: during install the machine asks for a wake-up token of
// its own under its SIP domain and keeps it in the wake token file, where the service reads it.
// A side road of the verb: whatever goes wrong is one line on standard error, and the verb goes on.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/runtime.hpp"

namespace quolix {

// PLACEHOLDER, not a secret: the enrolment secret this build sends when RUVATO_ENROLL_SECRET is
// not set. It must be replaced by the one the push service of the installation shares before a
// machine can enrol without the variable.
inline constexpr std::string_view built_in_enrol_secret = "000000000000000000000000000000000000000000000000";

// The most of the push service's answer that is read: a token in a small JSON object.
inline constexpr std::size_t enrol_answer_room = 64 * 1024;
inline constexpr std::chrono::milliseconds default_enrol_limit = std::chrono::seconds(10);

// The enrolment URL of a wake URL: every trailing "/wake" taken away, then every trailing "/",
// then "/enroll" added ("https://push.example/v1/wake" gives "https://push.example/v1/enroll";
// "…/wake/" keeps its /wake, giving "…/wake/enroll").
std::string enrolment_url(std::string_view wake_url);

// RUVATO_ENROLL_SECRET from the process environment (never the environment file) when it is set
// and not empty, else the built-in one.
std::string enrol_secret();

// Writes the token and a line feed into `token_file` as a new file beside it (its folder made when
// missing), given mode 0640 and the group asterisk on the open file and only then renamed over the
// name. `made` runs once the new file is made, before anything is written into it or its mode is
// set (tests put a link in its place there, as whoever may write the folder could at that moment).
// An error code when a step fails.
std::error_code write_wake_token(const std::filesystem::path& token_file, const std::string& token,
                                 const std::function<void(const std::filesystem::path& working)>& made = {});

// Enrols under `name` (the SIP domain, empty allowed) with POST {"name": …} and the bearer secret,
// and writes the token and a line feed into `token_file` (its directory made, mode 0640, group
// asterisk) only once a 2xx answer gave a non-empty "token" string. Reports on standard error:
// "not enrolled for wake-ups: {}", "enrolled for wake-ups, but {} could not be written: {}" or
// "enrolled for wake-ups as {}; token in {}".
Task<void> enrol_for_wake_ups(std::string wake_url, std::string token_file, std::string name,
                              std::chrono::milliseconds limit = default_enrol_limit);

}  // namespace quolix
