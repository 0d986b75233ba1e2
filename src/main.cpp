// The process entry: builds the runtime and runs the command line's verb, or serves.

#include <unistd.h>

#include "core/command_line.hpp"
#include "core/config_hints.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "install/install_options.hpp"
#include "serving/serve.hpp"
#include "verbs/takeover.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

// The verbs that read the configuration, and so need the environment file.
bool reads_configuration(Verb verb) {
    // A verb missing from the list falls to the default and gets the environment file check, so a
    // newly added verb is covered without a change here.
    switch (verb) {
    case Verb::version:
    case Verb::openapi:
    case Verb::help:
    case Verb::missing_word:
    case Verb::usage_error:
    case Verb::unlock_address_usage:
    case Verb::serve: return false;  // serving tells it among its start lines
    default: return true;
    }
}

// A verb ends in one of two ways: it returns a Status to start_runtime, or it prints its text and
// leaves through exit_process with a code of its own, 1 for the unlock usage and 2 for the other
// wrong command lines.
Task<Status> run_main() {
    const Command command = choose_command(process_arguments());
    // The effective user counts, so install under sudo passes. With --help the check is skipped
    // and run_install is reached by anyone.
    if (command.verb == Verb::install && !has_flag(command.arguments, "--help") && ::geteuid() != 0) {
        co_return Error::sentence("install writes Asterisk's configuration, the service's unit and the environment "
                                  "file, which only root may: run it as root");
    }
    // Only a warning: the verb still runs afterwards.
    if (reads_configuration(command.verb)) {
        if (auto warning = unreadable_env_file_warning(verb_name(command.verb))) print_err(*warning);
    }
    switch (command.verb) {
    case Verb::unlock_address_usage:
        print_err("quolix user unlock --address <address>");
        // No break follows, so this case relies on exit_process not returning; otherwise control
        // would run on into the unlock verbs below.
        exit_process(1);
    case Verb::unlock_address:
    case Verb::unlock_name:
        co_return co_await run_user_unlock(command);
    case Verb::user_add:
        co_return co_await run_user_add(command);
    case Verb::version:
        print_out(version_text);
        co_return Ok{};
    case Verb::openapi:
        co_return run_openapi();
    case Verb::pair:
        co_return co_await run_pair(command);
    case Verb::plugin:
        co_return co_await run_plugin(command);
    case Verb::config_write:
        co_return co_await run_config_write(command);
    case Verb::backup:
        co_return co_await run_backup(command.arguments);
    case Verb::restore:
        co_return co_await run_restore(command);
    case Verb::install:
        co_return co_await run_install(command.arguments);
    case Verb::sweep:
        co_return co_await run_sweep();
    case Verb::takeover:
        co_return co_await run_takeover();
    case Verb::help:
        print_out(usage_text());
        print_out("");
        print_out(install_usage());
        co_return Ok{};
    case Verb::missing_word:
        // For this verb command.target carries the sentence to be shown, which say puts into the
        // verb's language.
        print_err("Error: " + Error::sentence(say(verb_language(), command.target)).debug());
        exit_process(2);
    case Verb::usage_error:
        print_err(usage_text());
        exit_process(2);
    case Verb::serve:
        co_return co_await serve();
    }
    // The switch names every verb, so the compiler tells when a new one has no case.
    co_return Error::sentence("unknown verb");
}

}  // namespace
}  // namespace quolix

int main(int argc, char** argv) {
    int status = quolix::start_runtime(argc, argv, quolix::run_main);
    // The status leaves through the same exit_process as the usage errors, not by a return from
    // main.
    quolix::exit_process(status);
}
