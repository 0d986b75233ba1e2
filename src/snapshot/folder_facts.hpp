#pragma once
// What a snapshot shows of folders outside the database (the voicemail spool, the uploaded
// sounds, the newest backup archive), read again only when one of the folders it came from
// changed. A folder's entries coming or going, or being renamed, changes the folder's own
// modification time, so every load stats the folders of the last reading instead of listing
// them and reading every message's file. A reading is kept only when its folders had been quiet
// for a while before it began: a file still being written just after it was made would otherwise
// be kept half-read, as its writing does not touch the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "asterisk/sounds.hpp"
#include "asterisk/voicemail_spool.hpp"

namespace quolix {

// scan_messages of the spool, as it is now.
std::vector<asterisk::VoicemailMessage> spool_messages(const std::filesystem::path& root);

// read_sounds of the folder, as it is now.
std::vector<asterisk::Sound> folder_sounds(const std::filesystem::path& directory);

// newest_file of the folder, as it is now.
std::optional<std::filesystem::path> folder_newest_file(const std::filesystem::path& directory);

}  // namespace quolix
