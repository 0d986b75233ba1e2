#pragma once
// The command line's grammar: which verb a list of arguments names. Words are compared byte for
// byte. Only an empty command line or "serve" serves: a mistyped verb, or a verb short of its
// argument, must never start a second live service beside the running one, so those end in the
// usage text instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

inline constexpr std::string_view version_text = "0.0.20260917.308";

enum class Verb {
    unlock_address_usage,  // "user unlock --address" with no address: the one usage line
    unlock_address,
    unlock_name,
    user_add,
    version,
    openapi,
    install,
    sweep,
    pair,
    plugin,
    config_write,
    backup,
    restore,
    takeover,
    help,         // "help", "--help", "-h": the usage text on standard output
    usage_error,  // an unknown verb or one missing its argument: the usage text on standard error
    serve,
};

struct Command {
    Verb verb = Verb::serve;
    // The one name the verb works on: the address, user name, plugin name or directory.
    std::string target;
    // The arguments the verb is handed on (the scopes of "plugin", the words after "backup").
    std::vector<std::string> arguments;
    // "user add" makes an administrator when any word of the command line is "--admin".
    bool admin = false;
};

// The verb of the arguments, argument 0 being the program's own path.
Command choose_command(const std::vector<std::string>& args);

// True when any argument, argument 0 included, is exactly "--admin".
bool has_admin_flag(const std::vector<std::string>& args);

// The first argument that does not begin with "--" (one shorter than two characters never does):
// the archive that "backup" and "restore" name.
std::optional<std::string> first_plain_argument(const std::vector<std::string>& args);

// True when any argument is exactly `flag`.
bool has_flag(const std::vector<std::string>& args, std::string_view flag);

// Every verb with its arguments, one line each, for "help" and for a command line that fits none.
std::string_view usage_text();

// The verb's word as the command line writes it, for messages.
std::string_view verb_name(Verb verb);

}  // namespace quolix
