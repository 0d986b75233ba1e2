#include "backup/standby_copies.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"
#include "snapshot/backup_times.hpp"

namespace quolix {

std::string live_health_url(std::string_view live_machine) {
    const char* raw = std::getenv("QUOLIX_STANDBY_LIVE");
    const std::string_view given = raw != nullptr && is_valid_utf8(raw) ? trim(raw) : std::string_view();
    if (given.empty()) return fmt::format("https://{}/api/v1/health", live_machine);
    if (given.find("://") != std::string_view::npos) return std::string(given);
    return fmt::format("https://{}/api/v1/health", given);
}

Result<NewestCopy> newest_copy(const std::optional<std::string>& name, std::string_view now, std::string_view looked,
                               Language language) {
    const std::string_view trimmed = name ? trim(*name) : std::string_view();
    if (trimmed.empty()) {
        return Error::sentence(say(language,
                                   "There is nothing to take over from: no backup at {looked} and none on this "
                                   "machine. Put one where this machine can reach it first.",
                                   {{"looked", looked}}));
    }
    NewestCopy copy{.name = std::string(trimmed), .written = archive_written_at(trimmed), .age = std::nullopt};
    if (copy.written) {
        const auto written = parse_timestamp(*copy.written);
        const auto current = parse_timestamp(now);
        if (written && current) copy.age = std::max<std::int64_t>(0, *current - *written);
    }
    return copy;
}

std::string describe_newest_copy(const NewestCopy& copy, Language language) {
    if (copy.age) {
        const std::string old = describe_age(*copy.age, language);
        return say(language, "The newest copy is {old}, written {written}.",
                   {{"old", old}, {"written", copy.written.value_or("")}});
    }
    return say(language, "The newest copy is {archive}, and its name does not say when it was written.",
               {{"archive", copy.name}});
}

}  // namespace quolix
