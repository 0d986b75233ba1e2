/*
 * Works out where the service may write, from two directions. For an installed unit,
 * read_installed_unit_writing collects the unit and its drop-ins, read_unit_writing folds their
 * texts into one UnitWriting, and unit_write_refusal judges a folder against it. For a unit about
 * to be written, folders_outside_the_unit picks from the environment file the folders that need
 * naming, and unit_path_word spells one of them for ReadWritePaths=. Both directions compare paths
 * with lies_under, which works on whole path components.
 */
#include "install/unit_writing.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "install/unit_syntax.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// A unit and its drop-ins are a few dozen lines each; a longer one, or more of them, is no unit
// written for this service and is read no further.
constexpr std::size_t largest_unit_file = 256 * 1024;
constexpr std::size_t most_dropins = 64;

bool is_yes(std::string_view value) {
    return value == "yes" || value == "true" || value == "on" || value == "1";
}

// The folder with every link on its way resolved, as far as the folders exist.
std::string resolved(const std::string& path) {
    // The error_code overload does not throw. On an error the path is judged as it was given. With
    // /data linking to /mnt/disk, "/data/new" becomes "/mnt/disk/new" even before "new" exists.
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    return error ? path : real.lexically_normal().string();
}

bool lies_under(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    // The root needs its own case: the test below looks for a "/" just after the folder's name,
    // and "/home" has an "h" there. For other folders that test keeps "/home2" from counting as
    // under "/home".
    if (folder == "/") return true;
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

}  // namespace

UnitWriting read_unit_writing(const std::vector<std::string>& texts) {
    UnitWriting unit;
    for (const std::string& text : texts) {
        for (const UnitSetting& setting : read_unit_section(text, "Service")) {
            const std::string_view value = setting.value;
            if (setting.key == "ProtectSystem") {
                // Assigned rather than only switched on, so the last setting wins: "strict" in the
                // unit followed by "full" in a drop-in leaves this false. The next two settings
                // work the same way.
                unit.strict = value == "strict";
            } else if (setting.key == "ProtectHome") {
                unit.protect_home = is_yes(value) || value == "read-only" || value == "tmpfs";
            } else if (setting.key == "PrivateTmp") {
                unit.private_tmp = is_yes(value);
            } else if (setting.key == "ReadWritePaths") {
                // An empty value drops what earlier texts listed; otherwise the lists add up.
                // "/a", then an empty value, then "-/b" leaves only "/b".
                if (value.empty()) unit.writable.clear();
                for (std::string word : read_unit_words(value)) {
                    while (!word.empty() && (word.front() == '-' || word.front() == '+')) word.erase(0, 1);
                    if (!word.empty()) unit.writable.push_back(std::move(word));
                }
            }
        }
    }
    return unit;
}

std::optional<UnitWriting> read_installed_unit_writing() {
    const fs::path unit_file(read_env_or("QUOLIX_SERVICE_FILE", default_service_file));
    Result<std::string> unit = read_whole_file(unit_file, largest_unit_file);
    // A unit that cannot be read gives none rather than a default UnitWriting, which would claim
    // that a unit without protections was found.
    if (!unit) return std::nullopt;
    std::vector<std::string> texts = {std::move(*unit)};
    std::error_code error;
    std::vector<fs::path> dropins;
    // When the ".d" folder is missing the iterator sets `error`, the loop is not entered, and the
    // unit is judged alone.
    for (fs::directory_iterator entry(unit_file.string() + ".d", error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".conf") dropins.push_back(entry->path());
        if (dropins.size() > most_dropins) break;
    }
    // Directory iteration has no guaranteed order, yet later texts override earlier ones. Sorting
    // puts "20-disk.conf" after "10-base.conf", whatever order the folder lists them in.
    std::sort(dropins.begin(), dropins.end());
    for (const fs::path& dropin : dropins) {
        if (Result<std::string> text = read_whole_file(dropin, largest_unit_file)) texts.push_back(std::move(*text));
    }
    return read_unit_writing(texts);
}

// Judges the resolved path but names the folder in the message as the caller wrote it. The hidden
// home folders and the private /tmp are tested before ReadWritePaths=, so an entry there does not
// lift either of those refusals.
std::optional<std::string> unit_write_refusal(const UnitWriting& unit, const std::string& folder, Language language) {
    const std::string real = resolved(folder);
    if (unit.protect_home) {
        for (std::string_view hidden : {"/home", "/root", "/run/user"}) {
            if (!lies_under(real, hidden)) continue;
            return say(language,
                       "{folder} is hidden from the service: its unit has ProtectHome=, which hides {hidden}. Choose a "
                       "folder elsewhere, such as on a disk mounted under /mnt or /srv.",
                       {{"folder", folder}, {"hidden", std::string(hidden)}});
        }
    }
    if (unit.private_tmp && (lies_under(real, "/tmp") || lies_under(real, "/var/tmp"))) {
        return say(language,
                   "{folder} is not the one the service sees: its unit has PrivateTmp=yes, which gives it a /tmp and "
                   "/var/tmp of its own. Choose a folder elsewhere.",
                   {{"folder", folder}});
    }
    // Without strict the list of writable folders decides nothing, and no further reason to refuse
    // is looked for.
    if (!unit.strict) return std::nullopt;
    for (const std::string& writable : unit.writable) {
        // Both sides are resolved for the first comparison: with ReadWritePaths=/data and /data
        // linking to /mnt/disk, the folder /mnt/disk/backups is accepted.
        if (lies_under(real, resolved(writable)) || lies_under(folder, writable)) return std::nullopt;
    }
    return say(language, read_only_for_the_service, {{"folder", folder}});
}

std::vector<std::string> folders_outside_the_unit(std::string_view env_text, std::string_view asterisk_config) {
    std::vector<std::string> folders;
    // A name that is not set reads as "", which `add` then drops, so the callers below need no
    // check of their own.
    const auto value = [&](std::string_view name) { return find_env_file_value(env_text, name).value_or(""); };
    const auto add = [&](std::string path) {
        if (path.empty() || path.front() != '/') return;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (lies_under(path, asterisk_config)) return;
        for (std::string_view own : unit_own_places) {
            if (lies_under(path, own)) return;
        }
        // A folder under one already listed is covered by it: after "/mnt/b", "/mnt/b/local" is
        // left out. Only earlier entries are considered, so a parent that comes after its child is
        // added beside it.
        for (const std::string& added : folders) {
            if (lies_under(path, added)) return;
        }
        folders.push_back(std::move(path));
    };
    const std::optional<BackupDestination> destination =
        parse_backup_destination(value("QUOLIX_BACKUP_TO"), value("QUOLIX_BACKUP_KEY"), value("QUOLIX_BACKUP_COMMAND"));
    if (destination) {
        // Only a destination that is a directory contributes a path; another kind adds nothing.
        if (const auto* directory = std::get_if<BackupDirectory>(&*destination)) add(directory->path);
    }
    for (std::string_view name : {"QUOLIX_BACKUPS", "QUOLIX_MOVES", "QUOLIX_TLS_CACHE", "QUOLIX_RECORDINGS",
                                  "QUOLIX_VOICEMAIL", "QUOLIX_SOUNDS"}) {
        add(value(name));
    }
    return folders;
}

// The "-" is joined on before quoting, so it ends up inside the quotes: "-/mnt/my disk".
// read_unit_writing unquotes first and strips the sign afterwards, which matches this.
std::optional<std::string> unit_path_word(std::string_view path, IfMissing missing) {
    return unit_word((missing == IfMissing::pass_over ? "-" : "") + std::string(path));
}

}  // namespace quolix
