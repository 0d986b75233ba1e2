#include "snapshot/backup_facts.hpp"

#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/env.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::int64_t day_seconds = 86400;
constexpr std::uint64_t minute_seconds = 60;
constexpr std::string_view archive_prefix = "quolix-";
constexpr std::string_view archive_suffix = ".tar.gz";
constexpr std::string_view ssh_prefix = "ssh://";

// True when the text holds nothing a shell would read as more than a plain word: no blank or
// control character, no quote or backslash, none of $`;&|<>()*?[]{}!. The parts of a host address
// reach ssh and scp, and legacy scp hands its remote path to the remote shell.
bool is_shell_plain(std::string_view text) {
    constexpr std::string_view special = "'\"\\$`;&|<>()*?[]{}!";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || special.find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<BackupHost> parse_host(std::string_view rest, std::string_view key, bool ssh_form) {
    BackupHost host;
    if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        std::string_view user = rest.substr(0, at);
        user = user.substr(0, user.find(':'));
        host.user = std::string(trim(user));
        rest = rest.substr(at + 1);
    }
    std::string_view host_part;
    if (ssh_form) {
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        host_part = rest.substr(0, slash);
        host.path = "/" + std::string(rest.substr(slash + 1));
    } else {
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host_part = rest.substr(0, colon);
        host.path = std::string(rest.substr(colon + 1));
    }
    if (std::size_t colon = host_part.rfind(':'); colon != std::string_view::npos) {
        unsigned long long port = 0;
        if (!parse_unsigned(host_part.substr(colon + 1), std::numeric_limits<std::uint16_t>::max(), port)) {
            return std::nullopt;
        }
        host.port = static_cast<std::uint16_t>(port);
        host_part = host_part.substr(0, colon);
    }
    host.host = std::string(host_part);
    if (host.host.empty() || host.path.empty()) return std::nullopt;
    // A user or host that begins with "-" would reach ssh as an option.
    if (starts_with(host.user, "-") || starts_with(host.host, "-")) return std::nullopt;
    if (!is_shell_plain(host.user) || !is_shell_plain(host.host) || !is_shell_plain(host.path)) return std::nullopt;
    host.key = std::string(trim(key));
    return host;
}

}  // namespace

std::optional<BackupDestination> parse_backup_destination(std::string_view to, std::string_view key,
                                                          std::string_view command) {
    if (auto trimmed_command = trim(command); !trimmed_command.empty()) {
        return BackupCommand{std::string(trimmed_command)};
    }
    std::string_view address = trim(to);
    if (address.empty()) return std::nullopt;
    if (address.front() == '/') return BackupDirectory{std::string(address)};
    const bool ssh_form = starts_with(address, ssh_prefix);
    if (ssh_form) address.remove_prefix(ssh_prefix.size());
    if (auto host = parse_host(address, key, ssh_form)) return *host;
    return std::nullopt;
}

std::optional<BackupDestination> read_backup_destination() {
    std::string to = read_env("QUOLIX_BACKUP_TO").value_or("");
    std::string key = read_env("QUOLIX_BACKUP_KEY").value_or("");
    std::string command = read_env("QUOLIX_BACKUP_COMMAND").value_or("");
    return parse_backup_destination(to, key, command);
}

bool backup_to_unreadable() {
    if (read_backup_destination()) return false;
    return !trim(read_env("QUOLIX_BACKUP_TO").value_or("")).empty();
}

std::string describe_destination(const BackupDestination& destination) {
    if (const auto* directory = std::get_if<BackupDirectory>(&destination)) return directory->path;
    if (std::holds_alternative<BackupCommand>(destination)) return "a command of your own";
    const auto& host = std::get<BackupHost>(destination);
    std::string text = host.user.empty() ? host.host : host.user + "@" + host.host;
    if (host.port != default_ssh_port) text += fmt::format(":{}", host.port);
    return text + ":" + host.path;
}

std::string backups_directory() {
    auto directory = read_env("QUOLIX_BACKUPS");
    if (!directory || directory->empty()) return std::string(default_backups_directory);
    return *directory;
}

std::optional<std::string> archive_written_at(std::string_view name) {
    constexpr std::size_t middle_length = 15;
    if (name.size() != archive_prefix.size() + middle_length + archive_suffix.size()) return std::nullopt;
    if (!starts_with(name, archive_prefix) || !ends_with(name, archive_suffix)) return std::nullopt;
    std::string_view middle = name.substr(archive_prefix.size(), middle_length);
    if (middle[8] != '-' || !is_ascii_digits(middle.substr(0, 8)) || !is_ascii_digits(middle.substr(9))) {
        return std::nullopt;
    }
    return fmt::format("{}-{}-{}T{}:{}:{}Z", middle.substr(0, 4), middle.substr(4, 2), middle.substr(6, 2),
                       middle.substr(9, 2), middle.substr(11, 2), middle.substr(13, 2));
}

bool is_archive_name(std::string_view name) { return archive_written_at(name).has_value(); }

std::vector<std::string> list_directory(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return names;
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        std::string name = to_text_lossy(entries->path().filename().string());
        if (is_archive_name(name)) names.push_back(std::move(name));
    }
    return names;
}

std::string format_stamp(std::int64_t unix_seconds) {
    if (unix_seconds < 0) unix_seconds = 0;
    const std::int64_t days = unix_seconds / day_seconds;
    const std::int64_t of_day = unix_seconds % day_seconds;
    // Civil date from days since 1970 over eras of 400 years, counted from 0000-03-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, of_day / 3600, of_day % 3600 / 60,
                       of_day % 60);
}

std::string format_now() { return format_stamp(unix_now()); }

std::string format_days_ago(std::uint64_t days) {
    const std::uint64_t now = static_cast<std::uint64_t>(unix_now());
    const std::uint64_t back = days > now / day_seconds ? now + 1 : days * day_seconds;
    return format_stamp(back > now ? 0 : static_cast<std::int64_t>(now - back));
}

std::uint64_t standby_every() { return read_process_env_number("QUOLIX_STANDBY_EVERY", default_standby_every); }

std::optional<std::uint64_t> backup_every() {
    const std::uint64_t minutes = read_process_env_number("QUOLIX_BACKUP_EVERY", 0);
    if (minutes == 0 || minutes > std::numeric_limits<std::uint64_t>::max() / minute_seconds) return std::nullopt;
    return minutes * minute_seconds;
}

std::string unscheduled_backup_sentence(Language language) {
    return say(language,
               "Nothing writes an archive by itself here: QUOLIX_BACKUP_EVERY is not set. Set QUOLIX_BACKUP_EVERY=1440 "
               "in {file} (the minutes between two archives: 1440 is one a night) and restart quolix (systemctl "
               "restart quolix).",
               {{"file", env_file_named(language)}});
}

}  // namespace quolix
