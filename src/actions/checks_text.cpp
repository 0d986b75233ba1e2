/*
 * Turns the typed text of caller numbers, priorities, digit changes and sound names into checked
 * values, or into a translated sentence that says what is wrong. The numeric checks work on the
 * text alone, while check_sound_reference has to look at files and so is a coroutine that hands
 * that work to run_blocking. read_strip_prepend checks its two values by themselves;
 * check_leaves_a_number takes them together with a route's pattern. sound_places gathers the
 * folders that the sound checks are given.
 */
#include "actions/checks_text.hpp"

#include <algorithm>
#include <limits>

#include "asterisk/dial_patterns.hpp"
#include "asterisk/known_sounds.hpp"
#include "asterisk/sound_names.hpp"
#include "asterisk/sounds.hpp"
#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::int32_t highest_priority = 10;
constexpr std::int32_t most_digits_stripped = 9;

// Where the installation's own recordings are referenced from.
constexpr std::string_view own_sound_prefix = "quolix/";

// A sound's name as Asterisk looks it up: a file name with its folders, well within the file
// system's 255 bytes for one name once a format's ending is added.
constexpr std::size_t longest_sound_reference = 200;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_sound_character(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '/';
}

}  // namespace

bool is_shown_secret(std::string_view secret) {
    // find_first_not_of finds nothing in an empty text either, so without the first test an empty
    // secret would count as a shown one.
    return !secret.empty() && secret.find_first_not_of('*') == std::string_view::npos;
}

Result<std::string> check_caller_number(Language language, std::string_view text) {
    auto trimmed = trim(text);
    // Only blanks at the ends are forgiven: "+4930" and "49 30" are both refused.
    if (!trimmed.empty() && !is_ascii_digits(trimmed)) {
        return Error::sentence(say(
            language, "The number shown outside is digits only. Empty shows the number of whatever carries the call."));
    }
    return std::string(trimmed);
}

Result<std::int32_t> read_priority(Language language, const Arguments& args) {
    auto text = args.text("inbound_priority");
    // Empty is answered before the parse, so a field left blank means the lowest priority and not
    // a refusal.
    if (text.empty()) return 0;
    auto priority = parse_whole_number(text);
    if (!priority || *priority < 0 || *priority > highest_priority) {
        return Error::sentence(
            say(language, "Priority is a number from 0 to 10. Most numbers are 0; a higher one is served first."));
    }
    return *priority;
}

Result<StripPrepend> read_strip_prepend(Language language, const Arguments& args) {
    StripPrepend read;
    auto strip = args.text("route_strip");
    if (!strip.empty()) {
        auto digits = parse_whole_number(strip);
        if (!digits || *digits < 0 || *digits > most_digits_stripped) {
            return Error::sentence(
                say(language, "The digits to remove are a number from 0 to 9. Empty removes nothing."));
        }
        read.strip = *digits;
    }
    read.prepend = args.text("route_prepend");
    // This view serves the test only: taking the plus off it leaves read.prepend as typed. "+49"
    // is tested as "49" and kept as "+49", while "++49" is refused for its second plus.
    std::string_view digits = read.prepend;
    // A plus alone is a prefix too: a route for 000 that puts "+" in front of 49301234 dials
    // +49301234.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (!digits.empty() && !is_ascii_digits(digits)) {
        return Error::sentence(say(language,
                                   "The digits to put in front are digits, a plus at the front allowed, for example "
                                   "0049 or +49. Empty puts nothing in front."));
    }
    return read;
}

Status check_leaves_a_number(Language language, std::string_view pattern, const StripPrepend& digits) {
    // Digits put in front always leave something to dial, and with none removed the number stays
    // whole, so neither case depends on the pattern.
    if (!digits.prepend.empty() || digits.strip <= 0) return Ok{};
    // The shortest number the pattern matches must be longer than what is removed. With a shortest
    // of 4 and 3 removed, one digit is left and the route passes; with 4 removed it is refused.
    // strip is above 0 here, so the cast keeps its value.
    if (asterisk::shortest_dial_number(pattern) > static_cast<std::size_t>(digits.strip)) return Ok{};
    return Error::sentence(say(language,
                               "With {strip} digits removed, a number that {pattern} matches can be left with nothing to "
                               "dial, and the provider would be called with no number. Remove fewer digits, or put "
                               "digits in front.",
                               {{"strip", std::to_string(digits.strip)}, {"pattern", std::string(pattern)}}));
}

SoundPlaces sound_places(const AppState& state) {
    // The result holds its own copies and does not depend on state afterwards. An unset variable
    // is passed on as empty text.
    return {.own = state.sounds,
            .asterisk_sounds = read_env("QUOLIX_ASTERISK_SOUNDS").value_or(""),
            .asterisk_config = state.asterisk_config};
}

// The coroutine keeps only a view of text and a reference to places, so both must live until it
// has finished.
Task<Result<std::string>> read_optional_sound(Language language, std::string_view text, const SoundPlaces& places) {
    // check_sound_reference refuses empty text, so a sound that may be left out has to come
    // through here.
    if (trim(text).empty()) co_return std::string();
    co_return co_await check_sound_reference(language, text, places);
}

Task<Result<std::string>> check_sound_reference(Language language, std::string_view text, const SoundPlaces& places) {
    std::string reference(trim(text));
    // A dot is not among the characters, so "hello.wav" with its ending is refused, and so is any
    // path with "..". Past this test the text is ASCII, so its size in bytes is its length in
    // characters.
    if (reference.empty() || !std::all_of(reference.begin(), reference.end(), is_sound_character)) {
        co_return Error::sentence(say(language, "A sound file's name: letters, digits, dashes and slashes."));
    }
    if (reference.size() > longest_sound_reference) {
        co_return Error::sentence(say(language, "A sound file's name has at most {count} characters.",
                                      {{"count", std::to_string(longest_sound_reference)}}));
    }
    // This block ends in a refusal or a return on every path, so the code after it can count on
    // the "quolix/" prefix.
    if (!starts_with(reference, own_sound_prefix)) {
        // Asterisk plays any file it is given a path to: a name of its own must stay a name.
        if (!asterisk::is_sound_name_inside_folder(reference)) {
            co_return Error::sentence(say(language,
                                          "A sound file's name is a name inside the sounds folder: no slash at its "
                                          "start or end, no two slashes together, and no part that begins with a dash."));
        }
        // A name Asterisk has no file for fails on every call that plays it.
        const bool known = co_await run_blocking([places, reference] {
            // places and reference are captured by copy, so the blocking work holds its own data.
            return asterisk::asterisk_has_sound(
                asterisk::asterisk_sounds_folder(places.asterisk_sounds, places.asterisk_config), reference);
        });
        if (!known) {
            co_return Error::sentence(
                say(language, "Asterisk has no sound called {name} on this machine.", {{"name", reference}}));
        }
        co_return reference;
    }

    // An unreadable directory lists nothing, so the recording is not there.
    auto sounds = co_await run_blocking([own = places.own] { return asterisk::read_sounds(own); });
    // The whole reference is compared, prefix included; only the refusal drops the prefix, so
    // "quolix/welcome" is named there as "welcome".
    bool found = std::any_of(sounds.begin(), sounds.end(),
                             [&](const asterisk::Sound& sound) { return sound.reference == reference; });
    if (!found) {
        co_return Error::sentence(say(language, "There is no recording called {name}.",
                                      {{"name", std::string_view(reference).substr(own_sound_prefix.size())}}));
    }
    co_return reference;
}

}  // namespace quolix
