#pragma once
// Checks of the written forms of values: caller numbers, priorities, digits to strip and put in
// front, catch-all patterns, and sound references.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"

namespace quolix {

// Only asterisks: how a secret is shown ("******" in the API description's examples), never one a
// provider gives. Sent back as it was shown, it is not taken for the password.
bool is_shown_secret(std::string_view secret);

// The caller number shown outside, trimmed: empty or ASCII digits only.
Result<std::string> check_caller_number(Language language, std::string_view text);

// The argument "inbound_priority", trimmed: 0 when empty, else a whole number from 0 to 10.
Result<std::int32_t> read_priority(Language language, const Arguments& args);

// How a route changes the dialled number before it hands it on.
struct StripPrepend {
    std::int32_t strip = 0;  // digits taken off the front, 0 to 9
    std::string prepend;     // digits put in front, an optional "+" first
    bool operator==(const StripPrepend&) const = default;
};

// The arguments "route_strip" (0 to 9, 0 when empty) and "route_prepend" (empty, or digits with an
// optional "+" at the front), both trimmed, checked in that order.
Result<StripPrepend> read_strip_prepend(Language language, const Arguments& args);

// Refuses digits removed that can leave a number the pattern matches with nothing to dial while
// nothing is put in front: the provider would be called with no number ("_9" with one removed).
Status check_leaves_a_number(Language language, std::string_view pattern, const StripPrepend& digits);

// Where a sound's name is looked for: the server's own recordings, and what says where Asterisk
// keeps its sounds (the folder QUOLIX_ASTERISK_SOUNDS names, or Asterisk's configuration).
struct SoundPlaces {
    std::filesystem::path own;
    std::string asterisk_sounds;
    std::filesystem::path asterisk_config;
};

// The sound places of the running service: its own folder and Asterisk's configuration folder,
// and QUOLIX_ASTERISK_SOUNDS as it is set when the check runs.
SoundPlaces sound_places(const AppState& state);

// An announcement of its own or none: the trimmed text is empty (none), or checked by
// check_sound_reference.
Task<Result<std::string>> read_optional_sound(Language language, std::string_view text, const SoundPlaces& places);

// A sound reference an action stores, trimmed: ASCII letters, digits, "-", "_" and "/" only, at
// most 200 characters; a "quolix/{name}" reference must name a recording of the server's own
// sounds folder, any other a sound Asterisk has a file for (asterisk_has_sound).
Task<Result<std::string>> check_sound_reference(Language language, std::string_view text, const SoundPlaces& places);

}  // namespace quolix
