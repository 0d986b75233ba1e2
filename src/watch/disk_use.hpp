#pragma once
// How full the disk under a directory is, as the system's df tells it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.hpp"

namespace quolix {

// The most df may take: a hung mount under the directory must not hold the watch.
inline constexpr std::chrono::milliseconds disk_use_limit = std::chrono::seconds(10);

struct DiskProbe {
    std::string program = "df";  // found on the search path
    std::chrono::milliseconds limit = disk_use_limit;
};

// The percent of the first word that ends in "%" (a signed decimal, one sign allowed); none when
// no word ends so or the rest is not such a number.
std::optional<std::int64_t> parse_disk_use(std::string_view text);

// Runs `df -P directory` with nothing on standard input and reads its standard output; none when
// it cannot be started, prints no percent, or has not ended within the limit (it is killed then).
// Blocking.
std::optional<std::int64_t> read_disk_use_now(const std::string& directory, const DiskProbe& probe = {});

// The same on the blocking pool.
Task<std::optional<std::int64_t>> read_disk_use(std::string directory, DiskProbe probe = {});

}  // namespace quolix
