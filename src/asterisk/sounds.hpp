#pragma once
// Sounds: the announcements that menus, schedules, queues and numbers play. Each is one WAV file
// {sounds directory}/{name}.wav; Asterisk plays it as "quolix/{name}". The directory is the list.
// Members of Asterisk's group may write the folder, so it is listed, written and emptied through
// its handle (core/folder.hpp), never through a link.
//
// read_sounds, save_sound and remove_sound_file make blocking file calls (save_sound converts the
// whole upload in memory): call them through run_blocking.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quolix::asterisk {

struct Sound {
    std::string name;
    std::string reference;  // "quolix/{name}", as Asterisk names it
    bool operator==(const Sound&) const = default;
};

// The name a label, file name or path gives a sound: of the part after the last "/", without a
// ".wav" or ".WAV" ending, ASCII letters (lower-cased) and digits, ß, ä, ö, ü as ss, ae, oe, ue,
// and one "-" for every run of other characters between them. May be empty; callers refuse that.
std::string make_sound_name(std::string_view text);

std::string format_sound_ref(std::string_view name);

// The sounds of the directory, by name: every plain file named {stem}.wav, the stem unchanged and
// valid UTF-8 (a link, a folder or a pipe of that name is none). Empty when the directory cannot
// be listed.
std::vector<Sound> read_sounds(const std::filesystem::path& directory);

// Stores an uploaded WAV under the label's sound name, converted to 16-bit mono at 8000 per
// second and replacing a sound of the same name. A refusal is the Error's sentence, in English
// for the caller to translate; nothing is stored then.
Result<Sound> save_sound(const std::filesystem::path& directory, std::string_view label, std::string_view bytes);

// Removes the sound that the name makes (through make_sound_name): true when a file was removed,
// false when there was none (or the name makes no sound name), or an io Error.
Result<bool> remove_sound_file(const std::filesystem::path& directory, std::string_view name);

}  // namespace quolix::asterisk
