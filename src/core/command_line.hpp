#pragma once
// The command line's grammar: which verb a list of arguments names. Words are compared byte for
// byte. Only an empty command line or "serve" serves: a mistyped verb, or a verb short of its
// argument, must never start a second live service beside the running one: a verb short of its
// word names what is missing, anything else ends in the usage text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

inline constexpr std::string_view version_text = "0.0.20260917.308";

// What a verb short of its word is told, in English (the catalogue holds them in German too).
inline constexpr std::string_view missing_user_add =
    "set whose password? Name the user: quolix user add <name> [--admin]";
inline constexpr std::string_view missing_user_unlock =
    "forget whose refused sign-ins? Name the user: quolix user unlock <name>, or an address: quolix user unlock "
    "--address <address>";
inline constexpr std::string_view missing_user_word =
    "user does what? quolix user add <name> [--admin] sets a password, quolix user unlock <name> forgets refused "
    "sign-ins";
inline constexpr std::string_view missing_pair_name = "pair a phone with whom? Name the user: quolix pair <name>";
inline constexpr std::string_view missing_plugin_name =
    "which plugin? Name it: quolix plugin <name> [scope...]";
inline constexpr std::string_view missing_config_directory =
    "write Asterisk's files where? Name the directory: quolix config write <directory>";
inline constexpr std::string_view missing_config_write =
    "config does one thing, write: quolix config write <directory>";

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
    missing_word,  // a verb short of its word: `target` says, in English, what is missing
    usage_error,   // an unknown verb: the usage text on standard error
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
