#include "core/files.hpp"

#include <fstream>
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

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > limit) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.gcount() != static_cast<std::streamsize>(text.size())) return std::nullopt;
    return text;
}

}  // namespace quolix
