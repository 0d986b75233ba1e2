/*
 * Fills in the install options by asking at a console, and returns the administrator's password
 * separately. Each line read goes through prompt_answer, which trims it and turns a failed read or
 * closed input into an error; ask_with_default builds on it by repeating the question until it has
 * a value. ask_setup_questions runs the sequence, taking the options already set as defaults and
 * writing answers back one at a time, so an error partway leaves the earlier answers in the
 * caller's options. The console is a set of three functions passed in, so the same sequence runs
 * over whatever they are bound to.
 */
#include "install/setup_questions.hpp"

#include <fmt/format.h>

#include "core/child_process.hpp"
#include "core/console.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "credentials/passwords.hpp"

namespace quolix {
namespace {

// A host-name file is one short line; anything longer is not one.
constexpr std::size_t hostname_file_limit = 4096;

// Only the first character counts, so "y", "Yes" and "yep" agree, while an empty answer or "ok"
// does not.
bool begins_with_y(std::string_view answer) { return !answer.empty() && (answer.front() == 'y' || answer.front() == 'Y'); }

// One attempt at the password: the two answers, the echo off around them on a terminal.
struct PasswordAttempt {
    // Both come from prompt_answer, so white space at either end is already gone before they are
    // measured and compared.
    std::string first;
    std::string second;
};

Result<PasswordAttempt> read_password_attempt(const SetupConsole& console, bool on_terminal) {
    if (on_terminal) console.set_echo(false);
    Result<std::string> first = prompt_answer(console, "Their password, twelve characters or more: ");
    if (on_terminal) console.write("\n");
    std::optional<Result<std::string>> second;
    // The second answer is asked for only when the first was read; after a failed read there is
    // nothing to confirm.
    if (first) second = prompt_answer(console, "Once more: ");
    if (on_terminal) {
        // The echo comes back before either result is looked at, so the error returns below do not
        // leave the terminal silent.
        console.set_echo(true);
        console.write("\n");
    }
    // This test has to come first: `second` holds a value only when `first` succeeded, and the
    // next line dereferences it.
    if (!first) return first.error();
    if (!second->ok()) return second->error();
    return PasswordAttempt{std::move(*first), std::move(**second)};
}

}  // namespace

SetupConsole standard_console() {
    return {
        .write = [](std::string_view text) { (void)write_out(text); },
        .read_line = read_console_line,
        .set_echo = set_terminal_echo,
    };
}

void set_terminal_echo(bool on) {
    // A missing or failing stty leaves the echo as the terminal has it.
    (void)run_child_attached("stty", {on ? "echo" : "-echo"});
}

Result<std::string> prompt_answer(const SetupConsole& console, std::string_view prompt) {
    console.write(prompt);
    Result<std::optional<std::string>> line = console.read_line();
    if (!line) return Error::sentence(fmt::format("could not read the answer: {}", line.error().text()));
    // The trimmed prompt tells where the input stopped, e.g. "the input ended at: The first
    // administrator [admin]:".
    if (!line->has_value()) return Error::sentence(fmt::format("the input ended at: {}", trim(prompt)));
    return std::string(trim(**line));
}

Result<std::string> ask_with_default(const SetupConsole& console, std::string_view question,
                                     std::string_view fallback) {
    const std::string prompt =
        fallback.empty() ? fmt::format("{}: ", question) : fmt::format("{} [{}]: ", question, fallback);
    // With no fallback an empty answer asks again. Closed input cannot make this spin, because
    // prompt_answer reports it as an error and that leaves the loop.
    while (true) {
        Result<std::string> answer = prompt_answer(console, prompt);
        if (!answer) return answer;
        if (!answer->empty()) return answer;
        if (!fallback.empty()) return std::string(fallback);
    }
}

std::string default_sip_domain(const std::filesystem::path& hostname_file) {
    Result<std::string> content = read_whole_file(hostname_file, hostname_file_limit);
    if (!content || !is_valid_utf8(*content)) return std::string(built_in_sip_domain);
    const std::string_view name = trim(*content);
    // The comparison is exact and works on the trimmed name, so a file holding "localhost" and a
    // line feed is recognised too.
    if (name.empty() || name == "localhost" || name == "localhost.localdomain") return std::string(built_in_sip_domain);
    return std::string(name);
}

Result<std::string> ask_setup_questions(InstallOptions& options, bool on_terminal, const SetupConsole& console,
                                        const std::filesystem::path& hostname_file) {
    // A SIP domain already among the options is offered before the machine's own name, so Enter
    // keeps what was given.
    const std::string sip_default = install_option(options, "sip-domain").value_or(default_sip_domain(hostname_file));
    auto sip_domain = ask_with_default(console, "The name phones register against (the SIP domain)", sip_default);
    if (!sip_domain) return sip_domain.error();
    options.insert_or_assign("sip-domain", std::move(*sip_domain));

    const std::string https_current = install_option_or(options, "https-domain", "none");
    auto https = prompt_answer(console, fmt::format("The address on the internet, for https [{}]: ", https_current));
    if (!https) return https.error();
    const std::string https_value = https->empty() ? https_current : std::move(*https);
    // "none" is both the default shown when no address is set and the answer that removes one. It
    // is never stored: having no https is expressed by the option's absence. With "pbx.example"
    // set, Enter keeps it and "none" erases it.
    if (https_value == "none") {
        options.erase("https-domain");
    } else {
        options.insert_or_assign("https-domain", https_value);
    }

    auto admin = ask_with_default(console, "The first administrator", install_option_or(options, "admin", "admin"));
    if (!admin) return admin.error();
    options.insert_or_assign("admin", std::move(*admin));

    std::string password;
    // There is no limit on attempts; the loop ends with an accepted pair or with a read error.
    // Both answers are asked for again each time, so a mistyped first one can be corrected.
    while (true) {
        Result<PasswordAttempt> attempt = read_password_attempt(console, on_terminal);
        if (!attempt) return attempt.error();
        // The length is judged before the two are compared: a short one is only "too short".
        if (attempt->first.size() < shortest_password) {
            console.write("That is under twelve characters. Again.\n");
        } else if (attempt->first != attempt->second) {
            console.write("The two differ. Again.\n");
        } else {
            password = std::move(attempt->first);
            break;
        }
    }

    // The default follows the options: a trunk host already given makes Enter mean yes. Without a
    // yes the questions end here, and the number for calls out is not asked either.
    auto add_trunk = ask_with_default(console, "Add a trunk now, the provider that carries calls out? (y/n)",
                                      options.contains("trunk-host") ? "y" : "n");
    if (!add_trunk) return add_trunk.error();
    if (!begins_with_y(*add_trunk)) return password;

    struct TrunkQuestion {
        const char* option;
        std::string question;
    };
    const TrunkQuestion trunk_questions[] = {
        {"trunk-host", fmt::format("The provider's host, e.g. {}", example_provider_host)},
        {"trunk-user", "The username there"},
        {"trunk-secret", "The secret it gave you"},
    };
    for (const auto& [option, question] : trunk_questions) {
        // A value already in the options becomes the default. Without one the fallback is empty,
        // and ask_with_default then insists on an answer, so a trunk is not left half described.
        auto answer = ask_with_default(console, question, install_option_or(options, option, ""));
        if (!answer) return answer.error();
        options.insert_or_assign(option, std::move(*answer));
    }
    const std::string caller = install_option_or(options, "outbound-caller", "");
    auto answer = prompt_answer(console, fmt::format("The number the world sees on calls out [{}]: ", caller));
    if (!answer) return answer.error();
    // This is the one trunk answer that may stay empty: Enter leaves the option as it was, set or
    // absent, where ask_with_default would keep asking.
    if (!answer->empty()) options.insert_or_assign("outbound-caller", std::move(*answer));
    return password;
}

}  // namespace quolix
