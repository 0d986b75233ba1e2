#pragma once
// The moves directory: the one pending move on disk between the steps a person takes. It keeps
// the upload as it came, plan.json, report.json once the move was carried over, and a "sounds"
// folder of recordings given by hand. The directory is the move's and nothing else's, but it may
// be a folder that holds other things too, so only the move's own entries are ever written or
// removed. What it keeps (certificates and SIP secrets among it) is for the service's user alone:
// folders are made 0700 and files 0600. Every file reaches its place as "{name}.part" renamed
// over it, so a crash never leaves half a plan or half a report.
//
// Blocking file calls: run them on the blocking pool. Error texts are English.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

namespace fs = std::filesystem;

// The entries of a move. Of the three uploads only the one the move was planned from is there,
// and its name is the move's source.
inline constexpr std::string_view zip_upload_name = "backup.zip";
inline constexpr std::string_view xml_upload_name = "Db.xml";
inline constexpr std::string_view dump_upload_name = "asterisk.sql";
inline constexpr std::string_view plan_file_name = "plan.json";
inline constexpr std::string_view report_file_name = "report.json";
inline constexpr std::string_view sounds_folder_name = "sounds";

// Makes the directory with every missing parent, each new folder 0700; an existing folder is
// left as it is. Refused with "could not make {}: {}".
Status make_private_directory(const fs::path& directory);

// Writes the bytes as the file `name` in the directory (made first, as above) through
// "{name}.part" of mode 0600 renamed over it. Refused with "could not make {}: {}" or "could not
// write {}: {}"; a failed write leaves no working file behind.
Status write_file_into(const fs::path& directory, std::string_view name, std::string_view bytes);

// Writes plan.json: {"plan", "source", "system"}, compact, on one line.
Status store_plan(const fs::path& directory, std::string_view system, std::string_view source, const Plan& plan);

// Writes report.json: {"done": [...], "refused": [...]}, each entry {"said", "what"}.
Status store_report(const fs::path& directory, const MoveReport& report);

// The pending move, or none when plan.json is missing, unreadable, not UTF-8, not JSON, or holds
// no plan that plan_from_json takes. Whatever else cannot be read counts as absent: a report.json
// that is not JSON leaves the move not carried over.
std::optional<Move> load_move(const fs::path& directory);

// The folder of the recordings given by hand; nothing on disk is touched.
fs::path move_sounds_dir(const fs::path& directory);

// The recording given by hand for that recording name (its sound name with ".wav" in the sounds
// folder); none when it is not there or cannot be read.
std::optional<std::string> read_move_sound(const fs::path& directory, std::string_view recording);

// Discards the move: removes the six entries and their working files ("{name}.part"), a folder
// with everything in it and a symbolic link as itself, never followed; anything else in the
// directory stays, and so does the directory. A missing directory is success. Stops at the first
// failure: "could not read {}: {}" or "could not remove {}: {}".
Status empty_directory(const fs::path& directory);

// The pending move as the snapshot reads it: the moves directory on disk.
class MovesOnDisk final : public MoveSource {
public:
    std::optional<Move> load_move(const std::string& moves_directory) override;
};

}  // namespace quolix::moving
