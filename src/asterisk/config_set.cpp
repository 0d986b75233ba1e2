#include "asterisk/config_set.hpp"

#include <system_error>

#include <fmt/format.h>

#include "asterisk/config_file.hpp"
#include "asterisk/kept_copies.hpp"
#include "core/log.hpp"

namespace quolix::asterisk {

std::optional<ConfigSetFailure> write_config_set(const std::filesystem::path& directory, std::span<const ConfigFile> files,
                                                 const std::function<void(const ConfigFile&)>& written,
                                                 Rewrite rewrite) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return ConfigSetFailure{.file = std::nullopt, .error = error.message()};
    for (const ConfigFile& file : files) {
        // A file written again costs a flush to the disk, and Asterisk has nothing new to read.
        if (rewrite == Rewrite::changed_files && holds_config_text(directory / file.name, file.text)) continue;
        // A file of the administrator's own is copied aside before it is replaced, and nothing is
        // replaced that could not be copied.
        Result<std::optional<std::filesystem::path>> kept = keep_foreign_file(directory, file.name);
        if (!kept) return ConfigSetFailure{.file = file.name, .error = kept.error().text()};
        if (*kept) {
            print_err(fmt::format("{} was not written by quolix: a copy of it is kept as {}",
                                  (directory / file.name).string(), (*kept)->string()));
        }
        Status wrote = write_config_file(directory / file.name, file.text);
        if (!wrote) return ConfigSetFailure{.file = file.name, .error = wrote.error().text()};
        if (written) written(file);
    }
    return std::nullopt;
}

}  // namespace quolix::asterisk
