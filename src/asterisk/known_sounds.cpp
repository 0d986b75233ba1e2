#include "asterisk/known_sounds.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "asterisk/core_sounds.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;

// The formats Asterisk plays a sound from, by the file's ending.
constexpr std::array<std::string_view, 12> sound_endings = {"wav",  "WAV",  "gsm", "ulaw", "alaw", "sln",
                                                            "sln16", "g722", "g729", "ogg", "wav16", "siren7"};

// musiconhold.conf and asterisk.conf are a few lines; a file far beyond that is not read.
constexpr std::size_t conf_file_limit = 1024 * 1024;

// Where Asterisk keeps its data when asterisk.conf does not say: its own default.
constexpr std::string_view default_data_folder = "/var/lib/asterisk";

constexpr std::string_view shipped_music_class = "default";

bool has_sound_ending(const fs::path& file) {
    const std::string ending = file.extension().string();
    if (ending.size() < 2) return false;
    for (auto known : sound_endings) {
        if (std::string_view(ending).substr(1) == known) return true;
    }
    return false;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// A language folder's name as Asterisk spells languages: two or three small letters, perhaps
// followed by "_" and a region ("en", "de", "en_GB", "pt_BR").
bool is_language_name(std::string_view name) {
    const std::size_t letters = name.find('_');
    const std::string_view language = name.substr(0, letters);
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), is_lower)) {
        return false;
    }
    if (letters == std::string_view::npos) return true;
    const std::string_view region = name.substr(letters + 1);
    return !region.empty() && region.size() <= 3 &&
           std::all_of(region.begin(), region.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The folders Asterisk looks for a sound in: its sounds folder and the language folders in it.
std::vector<fs::path> sound_folders(const fs::path& root) {
    std::vector<fs::path> folders{root};
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (is_language_name(it->path().filename().string()) && it->is_directory(error)) folders.push_back(it->path());
    }
    return folders;
}

bool holds_a_sound(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (has_sound_ending(it->path()) && it->is_regular_file(error)) return true;
    }
    return false;
}

// The section a line of an Asterisk .conf file opens: "[name]", perhaps with options after it
// ("[name](!)" is a template); none for any other line. The line comes trimmed.
std::optional<std::string_view> opened_section(std::string_view line) {
    if (line.size() < 3 || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// The data folder asterisk.conf names (astdatadir in [directories]); none where the file cannot
// be read or names none. Only a full path counts: a relative one would be Asterisk's own.
std::optional<fs::path> data_folder_of(const fs::path& config_folder) {
    auto text = read_whole_file(config_folder / "asterisk.conf", conf_file_limit);
    if (!text) return std::nullopt;
    std::optional<fs::path> named;
    bool in_directories = false;
    for (const auto& raw : split(*text, '\n')) {
        std::string_view line = raw;
        line = trim(line.substr(0, line.find(';')));
        if (auto section = opened_section(line)) {
            in_directories = *section == "directories";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_directories || equals == std::string_view::npos || trim(line.substr(0, equals)) != "astdatadir") {
            continue;
        }
        // "astdatadir => /path" as Asterisk writes it, or "astdatadir = /path".
        std::string_view value = line.substr(equals + 1);
        if (!value.empty() && value.front() == '>') value.remove_prefix(1);
        value = trim(value);
        if (!value.empty() && value.front() == '/') named = fs::path(value);
    }
    return named;
}

bool has_file_for(const fs::path& folder, std::string_view name) {
    std::error_code error;
    for (auto ending : sound_endings) {
        if (fs::is_regular_file(folder / (std::string(name) + "." + std::string(ending)), error)) return true;
    }
    return false;
}

}  // namespace

fs::path asterisk_sounds_folder(std::string_view named, const fs::path& config_folder) {
    if (!trim(named).empty()) return fs::path(trim(named));
    return data_folder_of(config_folder).value_or(fs::path(default_data_folder)) / "sounds";
}

bool asterisk_has_sound(const fs::path& asterisk_sounds, std::string_view name) {
    const auto folders = sound_folders(asterisk_sounds);
    bool any_sound = false;
    for (const auto& folder : folders) {
        if (has_file_for(folder, name)) return true;
        any_sound = any_sound || holds_a_sound(folder);
    }
    return !any_sound && is_core_sound(name);
}

bool asterisk_has_music_class(const fs::path& config_folder, std::string_view name) {
    auto text = read_whole_file(config_folder / "musiconhold.conf", conf_file_limit);
    if (!text) return name == shipped_music_class;
    for (const auto& raw : split(*text, '\n')) {
        std::string_view line = trim(raw);
        // "[name]" opens a class; "[name](!)" is a template that only others are made from.
        const auto section = opened_section(line);
        if (!section || *section == "general" || line.substr(line.find(']') + 1).find('!') != std::string_view::npos) {
            continue;
        }
        if (*section == name) return true;
    }
    return false;
}

}  // namespace quolix::asterisk
