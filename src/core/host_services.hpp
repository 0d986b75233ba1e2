#pragma once
// The host machine outside the database: stopping and starting the packaged services (Asterisk
// and this server) and giving a written file to a group. Both start the host's own programs
// (systemctl, rc-service) without a shell and wait for them, so they block the calling
// thread: their callers are command-line verbs.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/env.hpp"
#include "core/result.hpp"

namespace quolix {

// The directory that exists while the machine runs systemd.
inline constexpr std::string_view systemd_marker = "/run/systemd/system";

struct ServiceControl {
    // Where the service manager shows itself; tests point it elsewhere.
    std::filesystem::path systemd_marker{quolix::systemd_marker};
    // The environment file of a packaged installation, the only one whose services are managed
    // here; tests name a file of their own.
    std::string packaged_env_file{default_env_file};

    // True when the file is the packaged one, so that the services are this program's to manage.
    bool manages(std::string_view env_file) const { return env_file == packaged_env_file; }
};

// Runs `verb` ("stop", "start", "restart", handed on as it comes, as one argument) on the services
// asterisk and quolix: with one "systemctl {verb} asterisk quolix" under systemd, else with
// "rc-service asterisk {verb}" and then "rc-service quolix {verb}". Only on a packaged
// installation, whose environment file is the packaged path: anywhere else nothing runs. Gives the
// commands that ran, joined by ", ", or the sentence of the first failure (a program that could
// not be started, or one that refused); commands after a failure do not run.
Result<std::string> control_services(std::string_view env_file, std::string_view verb, const ServiceControl& control = {});

}  // namespace quolix
