#include "core/files.hpp"

#include <string>

#include "core/text.hpp"

namespace quolix {

std::optional<std::filesystem::path> newest_file(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return std::nullopt;
    std::optional<std::string> newest;
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        auto name = to_text_lossy(entries->path().filename().string());
        if (!newest || name > *newest) newest = std::move(name);
    }
    if (!newest) return std::nullopt;
    return directory / *newest;
}

}  // namespace quolix
