#include "moving/moves_directory.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "asterisk/sounds.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "moving/plan_json.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

constexpr mode_t private_folder_mode = 0700;
constexpr mode_t private_file_mode = 0600;
constexpr std::string_view working_suffix = ".part";

// Every entry a move may leave in the directory, in the order they are removed.
constexpr std::string_view move_entries[] = {zip_upload_name, xml_upload_name,  dump_upload_name,
                                             plan_file_name,  report_file_name, sounds_folder_name};

// A file of ours, far larger than any plan or report this system writes; a bigger one is no move.
constexpr std::size_t stored_file_limit = std::size_t{1} << 30;
// A recording given by hand is stored converted to 8000 samples a second: far below this.
constexpr std::size_t stored_sound_limit = std::size_t{64} << 20;

std::string os_error(int error) { return std::strerror(error); }

Error could_not_make(const fs::path& directory, int error) {
    return Error::io(fmt::format("could not make {}: {}", directory.string(), os_error(error)));
}

Error could_not_write(const fs::path& path, int error) {
    return Error::io(fmt::format("could not write {}: {}", path.string(), os_error(error)));
}

// The JSON writer of both files: compact, one line, members in byte order of their names (the
// object type keeps them so), UTF-8 with bytes that are not UTF-8 replaced rather than thrown on.
std::string write_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<ReportEntry> read_entries(const json& report, std::string_view name) {
    std::vector<ReportEntry> entries;
    if (!report.is_object()) return entries;
    auto list = report.find(name);
    if (list == report.end() || !list->is_array()) return entries;
    for (const json& entry : *list) entries.push_back({text_member(entry, "what"), text_member(entry, "said")});
    return entries;
}

// A stored JSON file of the move, or none when it cannot be read, is not UTF-8 or is not JSON.
std::optional<json> read_json_file(const fs::path& path) {
    auto text = read_whole_file(path, stored_file_limit);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    json value = json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Removes one entry: a folder with everything in it, anything else (a symbolic link too) as
// itself. A missing entry is no failure.
Status remove_entry(const fs::path& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) {
        if (errno == ENOENT) return Ok{};
        return Error::io(fmt::format("could not read {}: {}", path.string(), os_error(errno)));
    }
    std::error_code error;
    // remove_all never follows a symbolic link, neither the entry itself nor one inside a folder.
    fs::remove_all(path, error);
    if (error) return Error::io(fmt::format("could not remove {}: {}", path.string(), error.message()));
    return Ok{};
}

}  // namespace

Status make_private_directory(const fs::path& directory) {
    fs::path built;
    for (const auto& part : directory) {
        built /= part;
        if (part == built.root_path() || part.empty()) continue;
        if (::mkdir(built.c_str(), private_folder_mode) == 0) continue;
        const int error = errno;
        struct stat seen {};
        if (error == EEXIST && ::stat(built.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode)) continue;
        return could_not_make(directory, error == EEXIST ? ENOTDIR : error);
    }
    return Ok{};
}

Status write_file_into(const fs::path& directory, std::string_view name, std::string_view bytes) {
    if (auto made = make_private_directory(directory); !made) return made;
    const fs::path path = directory / name;
    const fs::path working = directory / (std::string(name) + std::string(working_suffix));

    // A working file left by a crash is replaced, never written through (it may be a link).
    ::unlink(working.c_str());
    const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_file_mode);
    if (fd < 0) return could_not_write(path, errno);
    int error = 0;
    if (!write_all(fd, bytes)) error = errno;
    // Narrowed whatever the umask made of the mode.
    else if (::fchmod(fd, private_file_mode) != 0) error = errno;
    else if (::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(working.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(working.c_str());
        return could_not_write(path, error);
    }
    return Ok{};
}

Status store_plan(const fs::path& directory, std::string_view system, std::string_view source, const Plan& plan) {
    const json stored = {{"plan", plan_to_json(plan)}, {"source", source}, {"system", system}};
    return write_file_into(directory, plan_file_name, write_json(stored));
}

Status store_report(const fs::path& directory, const MoveReport& report) {
    auto entries = [](const std::vector<ReportEntry>& list) {
        json written = json::array();
        for (const ReportEntry& entry : list) written.push_back({{"said", entry.said}, {"what", entry.what}});
        return written;
    };
    const json stored = {{"done", entries(report.done)}, {"refused", entries(report.refused)}};
    return write_file_into(directory, report_file_name, write_json(stored));
}

std::optional<Move> load_move(const fs::path& directory) {
    auto stored = read_json_file(directory / plan_file_name);
    if (!stored) return std::nullopt;
    static const json no_plan;
    const json* plan_value = &no_plan;
    if (stored->is_object()) {
        if (auto it = stored->find("plan"); it != stored->end()) plan_value = &*it;
    }
    auto plan = plan_from_json(*plan_value);
    if (!plan) return std::nullopt;

    Move move;
    move.system = text_member(*stored, "system");
    move.source = text_member(*stored, "source");
    move.plan = std::move(*plan);
    if (auto report = read_json_file(directory / report_file_name)) {
        move.report = MoveReport{read_entries(*report, "done"), read_entries(*report, "refused")};
    }
    for (auto& sound : asterisk::read_sounds(move_sounds_dir(directory))) move.sounds.push_back(std::move(sound.name));
    return move;
}

fs::path move_sounds_dir(const fs::path& directory) { return directory / sounds_folder_name; }

std::optional<std::string> read_move_sound(const fs::path& directory, std::string_view recording) {
    const std::string name = asterisk::make_sound_name(recording);
    if (name.empty()) return std::nullopt;
    auto bytes = read_whole_file(move_sounds_dir(directory) / (name + ".wav"), stored_sound_limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

Status empty_directory(const fs::path& directory) {
    struct stat seen {};
    if (::stat(directory.c_str(), &seen) != 0) {
        if (errno == ENOENT) return Ok{};
        return Error::io(fmt::format("could not read {}: {}", directory.string(), os_error(errno)));
    }
    if (!S_ISDIR(seen.st_mode)) {
        return Error::io(fmt::format("could not read {}: {}", directory.string(), os_error(ENOTDIR)));
    }
    for (std::string_view entry : move_entries) {
        for (const std::string& name : {std::string(entry), std::string(entry) + std::string(working_suffix)}) {
            if (auto removed = remove_entry(directory / name); !removed) return removed;
        }
    }
    return Ok{};
}

std::optional<Move> MovesOnDisk::load_move(const std::string& moves_directory) {
    return moving::load_move(moves_directory);
}

}  // namespace quolix::moving
