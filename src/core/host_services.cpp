#include "core/host_services.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/child_process.hpp"

namespace quolix {
namespace {

struct ServiceCommand {
    std::string program;
    std::vector<std::string> arguments;

    std::string text() const { return fmt::format("{} {}", program, fmt::join(arguments, " ")); }
};

std::vector<ServiceCommand> service_commands(std::string_view verb, const ServiceControl& control) {
    std::error_code ignored;
    if (std::filesystem::is_directory(control.systemd_marker, ignored)) {
        return {{"systemctl", {std::string(verb), "asterisk", "quolix"}}};
    }
    // OpenRC: Asterisk first, so that a start finds it there when the server connects.
    return {{"rc-service", {"asterisk", std::string(verb)}}, {"rc-service", {"quolix", std::string(verb)}}};
}

}  // namespace

Result<std::string> control_services(std::string_view env_file, std::string_view verb, const ServiceControl& control) {
    if (!control.manages(env_file)) {
        return Error::sentence(fmt::format("{} is not {}, so this is not a packaged installation and no service was touched",
                                           env_file, control.packaged_env_file));
    }
    std::vector<std::string> ran;
    for (const ServiceCommand& command : service_commands(verb, control)) {
        Result<ChildOutcome> outcome = run_child_attached(command.program, command.arguments);
        if (!outcome) return Error::sentence(fmt::format("{}: {}", command.program, outcome.error().text()));
        if (!outcome->succeeded) return Error::sentence(fmt::format("{} refused", command.text()));
        ran.push_back(command.text());
    }
    return fmt::format("{}", fmt::join(ran, ", "));
}

}  // namespace quolix
