#pragma once
// The install verb's questions on the terminal: the SIP domain, the HTTPS address, the first
// administrator and their password, and optionally a trunk. Each answer goes into the options
// under the option's name, so the verb reads answers and options alike; the password is given
// back on its own and never put into the options. English only, never translated.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "install/install_options.hpp"

namespace quolix {

// The provider host shown as an example in the trunk question.
inline constexpr std::string_view example_provider_host = "sip.provider.example";

// What the questions talk over: prompts out, lines in, and the terminal's echo.
struct SetupConsole {
    std::function<void(std::string_view)> write;                     // failures are ignored
    std::function<Result<std::optional<std::string>>()> read_line;  // nothing at the end of input
    std::function<void(bool on)> set_echo;
};

// Standard output (flushed after every write), standard input, and `stty`.
SetupConsole standard_console();

// Runs `stty echo` or `stty -echo` on the verb's own standard streams and waits for it; whether it
// could start and how it ended are of no matter.
void set_terminal_echo(bool on);

// Writes the prompt, reads one line and gives it trimmed of white space at both ends. A read
// failure is "could not read the answer: {}", the end of input "the input ended at: {}" with the
// prompt trimmed.
Result<std::string> prompt_answer(const SetupConsole& console, std::string_view prompt);

// "{question} [{default}]: " (or "{question}: " without a default) until a non-empty answer comes;
// Enter takes a non-empty default.
Result<std::string> ask_with_default(const SetupConsole& console, std::string_view question,
                                     std::string_view fallback);

// The machine's name from the host-name file, trimmed; the built-in SIP domain when the file cannot
// be read, is not UTF-8, or names nothing of use (empty, "localhost", "localhost.localdomain").
std::string default_sip_domain(const std::filesystem::path& hostname_file = "/etc/hostname");

// Asks the questions in order and gives the accepted password. `on_terminal` switches the echo off
// around the password and writes the line feeds the unechoed line ends leave out.
Result<std::string> ask_setup_questions(InstallOptions& options, bool on_terminal, const SetupConsole& console,
                                        const std::filesystem::path& hostname_file = "/etc/hostname");

}  // namespace quolix
