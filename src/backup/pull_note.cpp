#include "backup/pull_note.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix {

std::string pull_note_text(std::string_view pulled_at, std::string_view archive) {
    return fmt::format("pulled {}\narchive {}\n", pulled_at, archive);
}

std::optional<std::string> note_pulled_at(std::string_view note) {
    constexpr std::string_view prefix = "pulled ";
    for (std::string line : split(note, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!starts_with(line, prefix)) continue;
        std::string_view rest = trim(std::string_view(line).substr(prefix.size()));
        if (rest.empty()) return std::nullopt;
        return std::string(rest);
    }
    return std::nullopt;
}

}  // namespace quolix
