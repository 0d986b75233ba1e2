#pragma once
// What Asterisk can play on this machine: a sound name it has a file for, a music class it knows.
// A name it lacks is refused when it is stored, instead of failing on every call that plays it.

#include <filesystem>
#include <string_view>

namespace quolix::asterisk {

// Where Asterisk keeps its sounds: the folder `named` where one is given (QUOLIX_ASTERISK_SOUNDS),
// else the folder "sounds" in the data folder that Asterisk's own asterisk.conf in `config_folder`
// names (astdatadir of [directories]), else in Asterisk's default data folder, /var/lib/asterisk.
// Reads the disk: run it on the blocking pool.
std::filesystem::path asterisk_sounds_folder(std::string_view named, const std::filesystem::path& config_folder);

// Whether Asterisk has a file for the sound name in its sounds folder `asterisk_sounds` or in a
// language folder there ("en/…", "de/…"), in any format Asterisk plays. Where that folder holds no
// sound at all (it cannot be read, or this machine keeps Asterisk's sounds elsewhere), the names
// of Asterisk's core sounds stand in. Reads the disk: run it on the blocking pool.
bool asterisk_has_sound(const std::filesystem::path& asterisk_sounds, std::string_view name);

// Whether Asterisk knows the music class: a section of musiconhold.conf in its configuration
// folder. Where that file cannot be read, "default", the class Asterisk ships, stands in. Reads
// the disk: run it on the blocking pool.
bool asterisk_has_music_class(const std::filesystem::path& config_folder, std::string_view name);

}  // namespace quolix::asterisk
