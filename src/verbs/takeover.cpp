#include "verbs/takeover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "asterisk/write_config.hpp"
#include "backup/destination_moves.hpp"
#include "backup/destination_names.hpp"
#include "backup/load_archive.hpp"
#include "backup/local_archives.hpp"
#include "backup/pull_note.hpp"
#include "backup/psql.hpp"
#include "backup/standby_copies.hpp"
#include "core/command_line.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/new_file.hpp"
#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"
#include "verbs/verb_database.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view standby_variable = "QUOLIX_STANDBY_FOR";
// An environment file is a few dozen lines; anything near this is not one.
constexpr std::size_t env_file_limit = 1024 * 1024;

// What the verb works with, read once at its start.
struct Takeover {
    ServiceControl services;
    Language language = Language::german;
    std::string env_file;
    std::string live_machine;
    std::optional<BackupDestination> destination;
    std::string there;  // the destination's text, when there is one
    std::string local;  // the local archive directory
    BackupSources sources;

    // Starts the services again before a failure ends the verb; whatever that gives is not said.
    Error failing(Error error) const {
        (void)control_services(env_file, "start", services);
        return error;
    }

    Error still_standby(const std::string& why) const {
        return failing(Error::sentence(fmt::format("{}: {}. This machine is still a standby.", env_file, why)));
    }
};

// Steps 3 to 7: the newest copy, fetched here when it is only at the destination. Gives the
// archive's local path.
Result<std::string> find_newest_copy(const Takeover& t) {
    std::vector<std::string> names;
    std::vector<std::string> away;
    if (t.destination) {
        Result<std::vector<std::string>> listed = list_destination_archives(*t.destination);
        if (listed) {
            away = std::move(*listed);
        } else {
            print_err(fmt::format("could not read {}: {}", t.there, listed.error().text()));
        }
    } else if (backup_to_unreadable()) {
        print_err(translate(t.language, unreadable_destination));
    }
    const std::vector<std::string> here = list_directory(t.local);
    names.insert(names.end(), away.begin(), away.end());
    names.insert(names.end(), here.begin(), here.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::optional<std::string> newest = names.empty() ? std::nullopt : std::optional(names.back());
    const std::string looked = t.destination ? fmt::format("{} and {}", t.there, t.local) : t.local;

    Result<NewestCopy> copy = newest_copy(newest, format_now(), looked, t.language);
    if (!copy) return copy.error();
    print_out(fmt::format("standing by for {}, and about to stop.", t.live_machine));
    print_out(describe_newest_copy(*copy, t.language));

    const std::string path = (fs::path(t.local) / copy->name).string();
    const bool held_here = std::find(here.begin(), here.end(), copy->name) != here.end();
    const bool only_away = std::find(away.begin(), away.end(), copy->name) != away.end() && !held_here;
    if (only_away) {
        std::error_code error;
        fs::create_directories(t.local, error);
        if (error) return Error::io(fmt::format("{}: {}", t.local, error.message()));
        if (Status fetched = fetch_archive(*t.destination, copy->name, path, service_files_owner(t.env_file)); !fetched) {
            return fetched.error();
        }
        print_out(say(t.language, "fetched {archive} from {there}", {{"archive", copy->name}, {"there", t.there}}));
    }
    return path;
}

// Steps 8 and 9: the copy checked, the services stopped, the copy loaded.
Status stop_and_load(const Takeover& t, const std::string& archive) {
    // Before anything is stopped: a psql that cannot load it safely, or an archive that does not
    // read back to its end, ends the verb with the machine as it was.
    Result<CheckedArchive> checked = check_archive(archive, std::string(version_text), t.sources);
    if (!checked) return checked.error();
    Result<std::string> stopped = control_services(t.env_file, "stop", t.services);
    if (stopped) {
        print_out(fmt::format("stopped: {}", *stopped));
    } else if (t.services.manages(t.env_file)) {
        // A service manager that was asked and did not stop them leaves them running: loading
        // under a running service would hand it a database that changes beneath it.
        return t.failing(stopped.error());
    }
    // Elsewhere nothing is managed here, and whoever runs the machine has stopped what needs it.
    if (Status loaded = load_checked_archive(*checked); !loaded) {
        return t.failing(loaded.error());
    }
    return Ok{};
}

// Steps 11 to 13: the traces of standing by gone, the environment file a live machine's.
Status forget_standing_by(const Takeover& t) {
    write_setting_by_psql(t.sources, {{"standby_seen_at", ""}});
    if (t.destination) (void)remove_at_destination(*t.destination, {std::string(pull_note_name)});

    Result<std::string> text = read_whole_file(t.env_file, env_file_limit);
    if (!text) return t.still_standby(text.error().text());
    if (Status replaced = replace_env_file(t.env_file, mark_taken_over(*text)); !replaced) {
        return t.still_standby(replaced.error().text());
    }
    print_out(fmt::format("{}: {} is commented out", t.env_file, standby_variable));
    return Ok{};
}

// Steps 15 to 17: the services restarted and what is left to do elsewhere.
void restart_and_tell(const Takeover& t) {
    Result<std::string> restarted = control_services(t.env_file, "restart", t.services);
    if (restarted) {
        print_out(fmt::format("restarted: {}", *restarted));
    } else {
        print_out(fmt::format("could not restart the services ({}). Everything else is done; start them yourself and "
                              "this machine is the phone system.",
                              restarted.error().text()));
    }
    const std::map<std::string, std::string> settings = read_settings_by_psql(t.sources);
    const auto domain = settings.find("sip_domain");
    const std::string name =
        domain != settings.end() && !trim(domain->second).empty() ? std::string(trim(domain->second)) : t.live_machine;
    print_out("");
    print_out("This machine is now the phone system, as of the copy above.");
    print_out("Two things are left, and neither of them is here:");
    print_out(fmt::format("  1. Point {} at this machine. That is the A record at whoever holds the DNS for it; phones "
                          "and the interface both follow that name.",
                          name));
    print_out(
        "  2. Point the trunk at this machine. Where the provider is registered with (at a typical SIP provider: the "
        "customer account page, the SIP trunk on it, and that trunk's SIP user name and password), this machine "
        "registers as soon as Asterisk is up and the provider follows the registration by itself; where the account "
        "routes to a fixed address instead, change that address there to this machine's.");
    print_out("");
    print_out(
        "Until both are done this machine is a working phone system nobody is being sent to. Make sure the other "
        "machine is not still registering that trunk, and give it the standby role when it comes back: "
        "docs/standby.md.");
}

}  // namespace

std::string mark_taken_over(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && ends_with(line, "\r")) line.remove_suffix(1);
        start = end + 1;
        // The line is judged by the reader the service's unit reads the file with (blanks before
        // the "=" included), so every line that would set the role is commented out.
        if (find_env_file_value(line, standby_variable)) out += "# taken over, so this machine is live: ";
        out += line;
        out += '\n';
    }
    return out;
}

Status replace_env_file(const std::string& path, std::string_view text) {
    std::optional<FileOwnership> owner;
    if (struct stat info {}; ::stat(path.c_str(), &info) == 0) owner = FileOwnership{.uid = info.st_uid, .gid = info.st_gid};
    return write_new_file(path, text, 0600, owner);
}

Task<Status> run_takeover(ServiceControl services) {
    Takeover t{.services = std::move(services)};
    t.language = configured_language();
    t.env_file = read_env_or("QUOLIX_ENV_FILE", default_env_file);
    const std::optional<std::string> live_machine = standby_for();
    if (!live_machine) {
        co_return Error::sentence(say(t.language,
                                      "this machine is not standing by for another one: {variable} is not set in "
                                      "{file}. Nothing was changed.",
                                      {{"variable", standby_variable}, {"file", t.env_file}}));
    }
    t.live_machine = *live_machine;
    co_await run_blocking([&t] {
        t.destination = read_backup_destination();
        if (t.destination) t.there = describe_destination(*t.destination);
        t.local = backups_directory();
        t.sources = read_backup_sources();
    });

    Result<std::string> archive = co_await run_blocking([&t] { return find_newest_copy(t); });
    if (!archive) co_return archive.error();
    if (Status loaded = co_await run_blocking([&] { return stop_and_load(t, *archive); }); !loaded) co_return loaded;

    // Step 10: the loaded schema brought up to this build's.
    if (auto connected = co_await connect_database(); !connected) co_return t.failing(connected.error());

    if (Status forgot = co_await run_blocking([&t] { return forget_standing_by(t); }); !forgot) co_return forgot;

    // Step 14: Asterisk's files as a live phone system's, whatever the process environment says.
    const std::string config = read_env_or("QUOLIX_ASTERISK_CONFIG", "/etc/asterisk");
    if (Status written = co_await asterisk::write_asterisk_config(config, false); !written) {
        Error error = t.failing(written.error());
        print_out(fmt::format("This machine is no longer standing by and its database is the copy above, but Asterisk "
                              "was left as a standby's and registers nothing. Once the reason below is dealt with, "
                              "run: quolix config write {}",
                              config));
        co_return error;
    }
    print_out(fmt::format("{}: written as a phone system, endpoints and registration included", config));

    co_await run_blocking([&t] { restart_and_tell(t); });
    co_return Ok{};
}

}  // namespace quolix
