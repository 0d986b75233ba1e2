/*
 * Carries out the actions on what callers hear: the closed announcement of the standard schedule,
 * the uploaded recordings, the hold music and the announcement after asking for a call back. Each
 * action checks its arguments, then stores or removes, then answers with a sentence in the
 * person's language. The closed announcement is part of the routing, so that action also brings
 * its change into Asterisk or leaves this to the caller; the hold music and the call back
 * announcement are only stored as settings. Upload and removal both turn the given text into a
 * sound name with make_sound_name, and ask what_uses who plays that recording before they touch
 * it.
 */
#include "actions/announcements.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "actions/checks.hpp"
#include "actions/routing_now.hpp"
#include "actions/transaction.hpp"
#include "actions/uploads.hpp"
#include "asterisk/known_sounds.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr const char* standard_announcement_sql =
    "UPDATE schedules SET closed_announcement = $1 WHERE name = 'Standard'";
// What the standard schedule plays now, locked until the change lands.
constexpr const char* standard_announcement_now_sql =
    "SELECT closed_announcement FROM schedules WHERE name = 'Standard' FOR UPDATE";
// 79 characters and the closing NUL fill the 80 bytes; is_music_class_character lets only ASCII
// through, so bytes and characters count the same.
constexpr std::size_t longest_music_class = 79;
constexpr std::string_view callback_announcement_key = "callback_announcement";
// What what_uses asks about an uploaded sound.
constexpr std::string_view sound_kind = "sound";

// Plain ASCII ranges, independent of the locale: an umlaut is refused, since its UTF-8 bytes fall
// in none of them.
bool is_music_class_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The announcement callers hear outside the hours of "Standard", applied to Asterisk at once.
Task<ActionOutcome> set_standard_announcement(ActionContext& c) {
    // What is stored and quoted below is the reference this check gives back, not the argument as
    // it was sent.
    auto sound = co_await check_sound_reference(c.language(), c.args.text("closed_announcement"), sound_places(c.state));
    if (!sound) co_return refused(sound.error());

    const ActionOutcome stored = co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            // Set by store_standard_announcement. The empty done sentence only marks that the row
            // changed; the answer is worded further down, once it is known whether the routing was
            // applied.
            bool changed = false;
            if (auto refusal = store_standard_announcement(c, work, *sound, changed)) return std::move(*refusal);
            return changed ? ActionOutcome::done(std::string()) : c.nothing_changed("Standard");
        },
        [&](const std::string& error) {
            return c.refuse("Could not change the announcement: {error}", {{"error", error}});
        });
    // An unchanged announcement ends here too, so Asterisk is not asked to take a routing that is
    // the same as before.
    if (stored.refused || stored.unchanged) co_return stored;
    if (routing_left_to_caller(c)) {
        co_return c.done(
            "{sound} is stored as what a caller outside the hours hears; it reaches the phones when the routing is "
            "applied.",
            {{"sound", *sound}});
    }
    // A value here is the reason the routing was not applied; the stored announcement stays as it
    // is. The sentence puts its own full stop after {error}, so the reason's is taken off: "timed
    // out." would otherwise read "timed out.. Callers".
    if (auto why = co_await apply_routing_now(c)) {
        co_return c.done("Stored, but Asterisk did not take it: {error}. Callers hear the old one.",
                         {{"error", without_closing_stop(*why)}});
    }
    co_return c.done("A caller outside the hours hears {sound} now.", {{"sound", *sound}});
}

// Stores an uploaded WAV under its sound name, replacing a recording of that name in place.
Task<ActionOutcome> upload_sound(ActionContext& c) {
    std::string label = c.args.text("sound_name");
    // Without a name of its own the recording is called after the uploaded file.
    if (label.empty()) label = c.args.text("sound_file_name");

    // Decoding an upload of up to 20 MiB is work for the blocking pool, not a worker thread.
    auto file = co_await run_blocking([&c] { return read_upload_argument(c.args, "sound_file", c.language()); });
    if (!file) co_return refused(file.error());
    // No error but no content either: the request held no file, unlike the case above, where one
    // could not be read.
    if (!file->has_value()) co_return c.refuse("Pick a WAV file first.");
    std::string bytes = std::move(**file);
    // Measured on the decoded bytes, not on the text they were sent as.
    if (bytes.size() > largest_sound_upload) {
        co_return c.refuse("That file is bigger than 20 MB, which is not an announcement.");
    }

    // A recording under a name in use replaces it in place, and the answer says so, and who hears
    // the new one where something plays it.
    std::optional<std::string> played_by;
    bool replaces = false;
    // An empty name is not refused here: the look for an older recording is skipped, and
    // save_sound judges the label itself.
    const std::string name = asterisk::make_sound_name(label);
    if (!name.empty()) {
        // Has to happen before the save, after which the name would be found every time and each
        // upload would look like a replacement.
        auto sounds = co_await run_blocking([directory = c.state.sounds] { return asterisk::read_sounds(directory); });
        replaces = has_sound(sounds, name);
        if (replaces) {
            auto used = co_await read_alone(*c.state.db, [&name](Reader& reader) {
                return what_uses(reader, sound_kind, asterisk::format_sound_ref(name));
            });
            if (!used) co_return refused(used.error());
            played_by = std::move(*used);
        }
    }

    // The lambda may refer to label and bytes because this coroutine keeps both while it waits.
    // The answers quote saved->name, the name the recording was given, which can differ from the
    // label.
    auto saved = co_await run_blocking(
        [directory = c.state.sounds, &label, &bytes] { return asterisk::save_sound(directory, label, bytes); });
    if (!saved) co_return ActionOutcome::refuse(std::string(translate(c.language(), saved.error().text())));
    // Filled only when a recording was replaced and something plays it, so this case must be asked
    // before the plain replacement below.
    if (played_by) {
        co_return c.done(
            "{name} is stored over the recording of that name, and {played_by}. A caller hears the new one from now "
            "on.",
            {{"name", saved->name}, {"played_by", translate(c.language(), *played_by)}});
    }
    if (replaces) {
        co_return c.done("{name} is stored over the recording of that name, which nothing plays yet.",
                         {{"name", saved->name}});
    }
    co_return c.done("{name} is stored, and can be picked as an announcement now.", {{"name", saved->name}});
}

// Removes an uploaded recording that nothing plays; no confirmation is asked.
Task<ActionOutcome> remove_sound(ActionContext& c) {
    // Made into a name the same way as an upload's label, so the text that named a recording at
    // upload finds it again here.
    const std::string name = asterisk::make_sound_name(c.args.untrimmed("sound_name"));
    if (name.empty()) co_return c.refuse("Which recording? Name it.");

    auto used = co_await read_alone(*c.state.db, [&name](Reader& reader) {
        return what_uses(reader, sound_kind, asterisk::format_sound_ref(name));
    });
    if (!used) co_return refused(used.error());
    // Three results are told apart: the database failed, nothing plays the recording, or a phrase
    // saying what does, which goes into the refusal.
    if (used->has_value()) {
        co_return c.refuse("{name} cannot be removed: {used_by}.",
                           {{"name", name}, {"used_by", translate(c.language(), **used)}});
    }

    auto removed = co_await run_blocking(
        [directory = c.state.sounds, name] { return asterisk::remove_sound_file(directory, name); });
    if (!removed)
        co_return c.refuse("Could not remove {name}: {error}", {{"name", name}, {"error", removed.error().text()}});
    // False is no failure of the removal: there was no file of that name.
    if (!*removed) co_return c.refuse("There is no recording called {name}.", {{"name", name}});
    co_return c.done("{name} is removed.", {{"name", name}});
}

// The music class queues play to waiting callers; empty is silence.
Task<ActionOutcome> set_hold_music(ActionContext& c) {
    const std::string music = c.args.text("hold_music");
    if (auto refusal = co_await check_hold_music(c, music)) co_return std::move(*refusal);
    auto changed = co_await change_setting(*c.state.db, hold_music_key, music, "");
    if (!changed) co_return c.refuse("Could not change the hold music: {error}", {{"error", changed.error().text()}});
    if (!*changed) co_return c.settings_unchanged();
    // The wording for silence has no {music} in it, so the empty value does not show.
    co_return c.done(hold_music_now(music), {{"music", music}});
}

// Takes the same check as the closed announcement but stores a setting, not a schedule's column,
// so no routing is applied afterwards.
Task<ActionOutcome> set_callback_announcement(ActionContext& c) {
    auto sound = co_await check_sound_reference(c.language(), c.args.text("callback_announcement"), sound_places(c.state));
    if (!sound) co_return refused(sound.error());
    auto changed = co_await change_setting(*c.state.db, callback_announcement_key, *sound, "");
    if (!changed) co_return c.refuse("Could not change the announcement: {error}", {{"error", changed.error().text()}});
    if (!*changed) co_return c.settings_unchanged();
    co_return c.done("After asking for a call back, a caller hears {sound} now.", {{"sound", *sound}});
}

}  // namespace

// Gives the refusal, or nothing when the class may be stored. The checks on the text come first,
// so Asterisk's configuration is read only for a well-formed name: "jazz 2" fails on its space,
// "jazz-2" goes on to the lookup. An empty name passes every step, as it stands for silence.
Task<std::optional<ActionOutcome>> check_hold_music(ActionContext& c, const std::string& music) {
    if (!std::all_of(music.begin(), music.end(), is_music_class_character)) {
        co_return c.refuse("A music class's name: letters, digits, dashes.");
    }
    // Asterisk keeps a class's name in 80 bytes; a class it does not know fails every queue call.
    if (music.size() > longest_music_class) {
        co_return c.refuse("A music class's name has at most {count} characters.",
                           {{"count", std::to_string(longest_music_class)}});
    }
    if (!music.empty()) {
        const bool known = co_await run_blocking([folder = c.state.asterisk_config, music] {
            return asterisk::asterisk_has_music_class(folder, music);
        });
        if (!known) co_return c.refuse("Asterisk knows no music class called {music}.", {{"music", music}});
    }
    co_return std::nullopt;
}

// Gives the English wording, still to be translated and filled by the caller. Both are literals,
// so the view stays valid.
std::string_view hold_music_now(std::string_view music) {
    return music.empty() ? "Callers wait in silence now, which is honest and unpleasant."
                         : "Callers waiting in a queue hear {music} now.";
}

// Must run inside the caller's transaction, which holds the row lock until it ends. On a refusal
// nothing is written and changed keeps its old value, so the caller sets it to false first.
// Applying the routing is left to the caller as well.
std::optional<ActionOutcome> store_standard_announcement(const ActionContext& c, pqxx::transaction_base& work,
                                                         const std::string& sound, bool& changed) {
    const pqxx::result rows = work.exec(standard_announcement_now_sql);
    // Without this check the update would match no row and the change would be reported as stored.
    if (rows.empty()) {
        return c.refuse(
            "There is no schedule called Standard any more. Change the announcement on the schedule itself, under "
            "Schedules.");
    }
    // The lock taken by the read keeps another transaction from changing the row between this
    // comparison and the update.
    changed = rows[0][0].as<std::string>() != sound;
    if (changed) work.exec_params(standard_announcement_sql, sound);
    return std::nullopt;
}

// Compares byte for byte, so the name must already have the form make_sound_name gives.
bool has_sound(const std::vector<asterisk::Sound>& sounds, std::string_view name) {
    return std::any_of(sounds.begin(), sounds.end(),
                       [name](const asterisk::Sound& sound) { return sound.name == name; });
}

// Beside each function stand the names of the arguments it reads; one that starts to read another
// needs its name added here.
void add_announcement_actions(ActionTable& table) {
    table["announcement.set"] = {set_standard_announcement, {"closed_announcement"}};
    table["announcement.upload"] = {upload_sound, {"sound_name", "sound_file", "sound_file_name"}};
    table["announcement.remove"] = {remove_sound, {"sound_name"}};
    table["hold.set"] = {set_hold_music, {"hold_music"}};
    table["callback.announcement"] = {set_callback_announcement, {"callback_announcement"}};
}

}  // namespace quolix
