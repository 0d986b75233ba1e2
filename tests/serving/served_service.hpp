#pragma once
// A served instance of the program for tests of the serving folder: its environment, every
// variable pointed into the test's own folder and database, and its resident memory.

#include <cstdint>
#include <fstream>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

// Every variable a served instance reads points into the given folder and database.
inline EnvChanges service_env(const std::string& conninfo, const std::string& database_name, const TempDir& dir,
                              std::uint16_t port) {
    return {
        {"QUOLIX_ENV_FILE", (dir.path() / "none.env").string()},
        {"QUOLIX_DB", conninfo + " application_name=served_" + database_name},
        {"QUOLIX_HTTP_ADDR", "127.0.0.1:" + std::to_string(port)},
        {"QUOLIX_DIALPLAN_SECRET", std::nullopt},
        {"QUOLIX_INTEGRATION_SECRET", std::nullopt},
        {"QUOLIX_SIP_DOMAIN", std::nullopt},
        {"QUOLIX_UI_DIR", std::nullopt},
        {"QUOLIX_HTTPS_ADDR", std::nullopt},
        // Certificates are never ordered from a real authority here.
        {"QUOLIX_ACME_DIRECTORY", "https://127.0.0.1:1/dir"},
        // No served instance of a test asks the real update service.
        {"QUOLIX_UPDATE_URL", "http://127.0.0.1:1/alpine/latest"},
        {"QUOLIX_ACME_CA_FILE", std::nullopt},
        {"QUOLIX_ASTERISK_CONFIG", (dir.path() / "asterisk").string()},
        {"QUOLIX_RECORDINGS", (dir.path() / "recordings").string()},
        {"QUOLIX_VOICEMAIL", (dir.path() / "voicemail").string()},
        {"QUOLIX_SOUNDS", (dir.path() / "sounds").string()},
        {"QUOLIX_BACKUPS", (dir.path() / "backups").string()},
        {"QUOLIX_MOVES", (dir.path() / "moves").string()},
        {"QUOLIX_TLS_CACHE", (dir.path() / "acme").string()},
        {"QUOLIX_WAKE_TOKEN_FILE", (dir.path() / "wake-token").string()},
    };
}

// The same for a test's own database.
inline EnvChanges service_env(const TestDatabase& database, const TempDir& dir, std::uint16_t port) {
    return service_env(database.conninfo(), database.name(), dir, port);
}

// A figure of a process's /proc status in KiB: "VmRSS" for its resident memory now, "VmHWM" for
// the most it has held; -1 when the process or the line is not there.
inline long status_kib(int pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts the process's "VmHWM" afresh from its resident memory now.
inline void reset_peak_kib(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

}  // namespace quolix::testing
