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

std::string names(const std::vector<std::string>& keys) { return fmt::format("{}", fmt::join(keys, ", ")); }

bool is_line_blank(char c) { return c == ' ' || c == '\t'; }

// Where the line of an assignment begins: an assignment's name follows nothing but blanks on its line.
std::size_t line_start(std::string_view text, std::size_t begin) {
    while (begin > 0 && is_line_blank(text[begin - 1])) --begin;
    return begin;
}

// Past the line end that closes an assignment, when one does.
std::size_t past_line_end(std::string_view text, std::size_t end) {
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    return end;
}

// What a text sets, by name and value in its order, as the readers see it.
std::vector<std::pair<std::string, std::string>> settings_of(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> settings;
    for (EnvAssignment& assignment : parse_env_file(text)) settings.emplace_back(assignment.name, assignment.value);
    return settings;
}

}  // namespace

std::string close_environment_text(std::string_view text) {
    const auto sets = settings_of(text);
    for (std::string_view closing : {"", "\n", "\n\n", "'\n", "\"\n", "\n\"\n"}) {
        std::string attempt = std::string(text) + std::string(closing);
        if (!env_file_ends_open(attempt) && settings_of(attempt) == sets) return attempt;
    }
    return std::string(text);
}

Result<MergedEnvironment> merge_environment(std::string_view earlier, const EnvironmentEntries& entries,
                                            EnvironmentClosing closing) {
    for (const auto& [key, value] : entries) {
        if (!env_file_value_reads_back(value)) {
            return Error::sentence(fmt::format(
                "the value of {} begins or ends with a blank or a double quote, which the service and the verbs take "
                "off when they read the environment file: give it without them (in QUOLIX_DB, put such a password "
                "in single quotes). Nothing was changed",
                key));
        }
    }
    MergedEnvironment merged;
    if (earlier.empty()) {
        merged.text = render_environment_file(entries);
        for (const auto& [key, value] : entries) merged.added.push_back(key);
        return merged;
    }

    // The earlier file is taken as its reader takes it, assignment by assignment: an assignment of
    // a variable install writes is replaced whole (its continued lines and quotes too), a second one
    // of the same variable goes, and everything else (comments, blank lines, other variables) stays
    // byte for byte.
    const std::vector<EnvAssignment> assignments = parse_env_file(earlier);
    std::vector<bool> placed(entries.size(), false);
    std::vector<std::pair<std::string, std::string>> expected;
    std::size_t copied_to = 0;
    for (const EnvAssignment& assignment : assignments) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& pair) { return pair.first == assignment.name; });
        if (entry == entries.end()) {
            expected.emplace_back(assignment.name, assignment.value);
            if (std::find(merged.kept.begin(), merged.kept.end(), assignment.name) == merged.kept.end()) {
                merged.kept.push_back(assignment.name);
            }
            continue;
        }
        const std::size_t start = line_start(earlier, assignment.begin);
        merged.text.append(earlier.substr(copied_to, start - copied_to));
        const std::size_t index = static_cast<std::size_t>(entry - entries.begin());
        if (placed[index]) {
            copied_to = past_line_end(earlier, assignment.end);
            continue;
        }
        placed[index] = true;
        std::string line = env_file_line(entry->first, entry->second);
        line.pop_back();  // the earlier line end follows
        merged.text += line;
        copied_to = assignment.end;
        expected.emplace_back(entry->first, entry->second);
        if (find_env_file_value(earlier.substr(assignment.begin, assignment.end - assignment.begin), entry->first) !=
            entry->second) {
            merged.changed.push_back(entry->first);
        }
    }
    merged.text.append(earlier.substr(copied_to));
    merged.text = closing(merged.text);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (placed[index]) continue;
        merged.text += env_file_line(entries[index].first, entries[index].second);
        merged.added.push_back(entries[index].first);
        expected.emplace_back(entries[index].first, entries[index].second);
    }

    // The new text, read back by the file's own reader, sets exactly what it should: the kept
    // variables as they were and install's with their new values. The closing above sees to that
    // for every way a file can end open; this read-back keeps a text that would still be read
    // otherwise from ever replacing the file that holds the service's secrets.
    if (settings_of(merged.text) != expected) {
        return Error::sentence(
            "the environment file with install's lines in it would not read back as they were written: what the "
            "file leaves open at its end (a quote, a backslash) could not be closed. Close it in the file, then run "
            "install again. Nothing was changed");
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
