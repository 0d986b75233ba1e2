#pragma once
// Writing the whole rendered set of Asterisk's files into one directory, in the renderer's
// order, for the service's apply and the config write verb alike.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "asterisk/config_files.hpp"

namespace quolix::asterisk {

// Where writing the set stopped, with the operating system's text.
struct ConfigSetFailure {
    std::optional<std::string> file;  // the file's name as rendered; none when the directory failed
    std::string error;
};

// Which files of the set are written.
enum class Rewrite {
    every_file,     // each one, whatever is there
    changed_files,  // only those whose place does not hold them already (holds_config_text)
};

// Creates the directory and any missing parents (0777 before the umask; an existing directory
// is fine), then writes each file with write_config_file (or, with Rewrite::changed_files, each
// one that is not there as it is already) and calls `written` after each file it wrote. Stops at
// the first failure: nothing is written when the directory failed, and the files before a failed
// file stay written. Blocking: call it through run_blocking.
std::optional<ConfigSetFailure> write_config_set(const std::filesystem::path& directory, std::span<const ConfigFile> files,
                                                 const std::function<void(const ConfigFile&)>& written = {},
                                                 Rewrite rewrite = Rewrite::every_file);

}  // namespace quolix::asterisk
