#include "asterisk/sounds.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "asterisk/code_points.hpp"
#include "asterisk/file_names.hpp"
#include "asterisk/sound_audio.hpp"
#include "core/folder.hpp"
#include "core/language.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view unnamed_sentence = "Give the recording a name.";
constexpr std::string_view silent_sentence = "That WAV has no audio in it.";
constexpr std::string_view no_room_sentence = "Could not make room for recordings: {error}";
constexpr std::string_view not_stored_sentence = "Could not store the recording: {error}";
// A sounds folder made here: Asterisk reads it, only its owner writes it.
constexpr unsigned new_folder_mode = 0755;

// What one character writes into a sound name; empty for a separator. German letters are
// spelled out in small letters, capitals too, so that "Öffnungszeiten" keeps its first letter.
std::string_view spelled(char32_t c, char& lowered) {
    if (c >= U'A' && c <= U'Z') {
        lowered = static_cast<char>(c - U'A' + U'a');
        return {&lowered, 1};
    }
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
        lowered = static_cast<char>(c);
        return {&lowered, 1};
    }
    switch (c) {
    case U'ß': case U'ẞ': return "ss";
    case U'ä': case U'Ä': return "ae";
    case U'ö': case U'Ö': return "oe";
    case U'ü': case U'Ü': return "ue";
    default: return {};
    }
}

}  // namespace

std::string make_sound_name(std::string_view text) {
    if (std::size_t slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
    if (text.size() >= 4 && (ends_with(text, ".wav") || ends_with(text, ".WAV"))) text.remove_suffix(4);
    std::string name;
    bool separated = false;
    for (char32_t c : code_points(text)) {
        char lowered = 0;
        std::string_view piece = spelled(c, lowered);
        if (piece.empty()) {
            separated = true;
            continue;
        }
        if (separated && !name.empty()) name += '-';
        separated = false;
        name += piece;
    }
    return name;
}

std::string format_sound_ref(std::string_view name) { return fmt::format("quolix/{}", name); }

std::vector<Sound> read_sounds(const fs::path& directory) {
    // Through the folder's handle, and only its plain files: the folder is Asterisk's group's to
    // write, and a link, a pipe or a folder put there under a sound's name is no sound.
    std::vector<Sound> sounds;
    Result<Folder> folder = Folder::open(directory);
    if (!folder) return sounds;
    Result<std::vector<FolderEntry>> entries = folder->entries();
    if (!entries) return sounds;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != EntryKind::file) continue;
        NameParts parts = split_file_name(entry.name);
        if (parts.extension != "wav" || !is_valid_utf8(parts.stem)) continue;
        sounds.push_back({std::string(parts.stem), format_sound_ref(parts.stem)});
    }
    std::stable_sort(sounds.begin(), sounds.end(), [](const Sound& a, const Sound& b) { return a.name < b.name; });
    return sounds;
}

Result<Sound> save_sound(const fs::path& directory, std::string_view label, std::string_view bytes) {
    std::string name = make_sound_name(label);
    if (name.empty()) return Error::sentence(std::string(unnamed_sentence));

    auto audio = read_uploaded_wav(bytes);
    if (!audio) return audio.error();
    std::vector<float> mono = chunk_levels(audio->samples, static_cast<std::size_t>(std::max(audio->channels, 1)));
    if (mono.empty()) return Error::sentence(std::string(silent_sentence));
    if (audio->rate != sound_rate) {
        double ratio = static_cast<double>(audio->rate) / sound_rate;
        auto count = static_cast<std::size_t>(static_cast<double>(mono.size()) / ratio);
        mono = resample_linear(mono, ratio, count);
    }

    Result<Folder> folder = Folder::make(directory, new_folder_mode);
    if (!folder) return Error::sentence(fill(no_room_sentence, {{"error", folder.error().text()}}));
    if (auto written = write_sound_wav(*folder, name + ".wav", mono); !written) {
        return Error::sentence(fill(not_stored_sentence, {{"error", written.error().text()}}));
    }
    return Sound{name, format_sound_ref(name)};
}

Result<bool> remove_sound_file(const fs::path& directory, std::string_view name) {
    std::string sound = make_sound_name(name);
    if (sound.empty()) return false;
    Result<Folder> folder = Folder::open(directory);
    if (!folder) {
        // No folder holds no sound; one that is there and cannot be opened as a folder is an error.
        if (struct stat info {}; ::lstat(directory.c_str(), &info) != 0 && errno == ENOENT) return false;
        return folder.error();
    }
    if (::unlinkat(folder->fd(), (sound + ".wav").c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    return Error::io(describe(std::error_code(errno, std::generic_category())));
}

}  // namespace quolix::asterisk
