#include "install/environment_merge.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/env_file.hpp"
#include "install/service_files.hpp"

namespace quolix {
namespace {

// The variable a line sets, read as the service's unit reads it; none for a comment, a blank line
// or a line without "=".
std::optional<std::string> key_of(std::string_view line) {
    std::vector<EnvAssignment> set = parse_env_file(line);
    if (set.empty()) return std::nullopt;
    return std::move(set.front().name);
}

std::string names(const std::vector<std::string>& keys) { return fmt::format("{}", fmt::join(keys, ", ")); }

}  // namespace

MergedEnvironment merge_environment(std::string_view earlier, const EnvironmentEntries& entries) {
    MergedEnvironment merged;
    if (earlier.empty()) {
        merged.text = render_environment_file(entries);
        for (const auto& [key, value] : entries) merged.added.push_back(key);
        return merged;
    }
    std::vector<bool> placed(entries.size(), false);
    std::size_t start = 0;
    while (start < earlier.size()) {
        const std::size_t end = earlier.find('\n', start);
        const std::string_view line =
            earlier.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? earlier.size() : end + 1;

        const std::optional<std::string> key = key_of(line);
        const auto entry = key ? std::find_if(entries.begin(), entries.end(),
                                              [&](const auto& pair) { return pair.first == *key; })
                               : entries.end();
        if (entry == entries.end()) {
            merged.text.append(line);
            merged.text.push_back('\n');
            if (key && std::find(merged.kept.begin(), merged.kept.end(), *key) == merged.kept.end()) {
                merged.kept.push_back(*key);
            }
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(entry - entries.begin());
        if (placed[index]) continue;
        placed[index] = true;
        const std::string written = fmt::format("{}={}", entry->first, entry->second);
        merged.text += written + "\n";
        if (find_env_file_value(line, entry->first) != find_env_file_value(written, entry->first)) {
            merged.changed.push_back(entry->first);
        }
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (placed[index]) continue;
        merged.text += fmt::format("{}={}\n", entries[index].first, entries[index].second);
        merged.added.push_back(entries[index].first);
    }
    return merged;
}

std::vector<std::string> describe_environment_change(std::string_view env_file, const MergedEnvironment& merged,
                                                     std::string_view copy) {
    std::vector<std::string> lines;
    if (!merged.kept.empty()) {
        lines.push_back(fmt::format("  {} keeps what install does not write: {}", env_file, names(merged.kept)));
    }
    if (!merged.changed.empty()) lines.push_back(fmt::format("  changed in {}: {}", env_file, names(merged.changed)));
    if (!copy.empty() && !merged.added.empty()) {
        lines.push_back(fmt::format("  added to {}: {}", env_file, names(merged.added)));
    }
    if (!copy.empty()) lines.push_back(fmt::format("  the file as it was is kept as {}", copy));
    return lines;
}

}  // namespace quolix
