/*
 * Maps the argument list to a Command by testing word patterns from top to bottom, the first match
 * winning, and holds the texts that go with the verbs. choose_command looks only at the number of
 * words and the first few of them; it runs nothing and checks no name, and hands the remaining
 * words on for the verbs that take options. A verb short of its word becomes missing_word with the
 * sentence to show as its target. The functions keep no state.
 */
#include "core/command_line.hpp"

#include <algorithm>

namespace quolix {
namespace {

// The arguments from index `first` on, as copies. A start at or past the end gives an empty list,
// so "backup" alone (two arguments, start 2) hands on nothing.
std::vector<std::string> from(const std::vector<std::string>& args, std::size_t first) {
    if (first >= args.size()) return {};
    return {args.begin() + static_cast<std::ptrdiff_t>(first), args.end()};
}

// Carries the sentence in `target`, the field that otherwise holds the name a verb works on, so a
// caller must look at the verb before it uses the target.
Command missing(std::string_view sentence) { return {.verb = Verb::missing_word, .target = std::string(sentence)}; }

}  // namespace

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

bool has_admin_flag(const std::vector<std::string>& args) { return has_flag(args, "--admin"); }

std::optional<std::string> first_plain_argument(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // The size test lets a lone "-" or an empty argument count as plain; "-x" is plain too,
        // while a bare "--" is skipped. Argument 0 gets no special treatment, so a list that still
        // begins with the program's path gives that path.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) return arg;
    }
    return std::nullopt;
}

Command choose_command(const std::vector<std::string>& args) {
    const std::size_t n = args.size();
    // Words past the end read as empty, so the tests below can compare them without a bounds
    // check. An empty word given by the user looks the same, which is why each test also checks
    // the count. The views point into `args`.
    auto word = [&](std::size_t i) -> std::string_view { return i < n ? std::string_view(args[i]) : std::string_view(); };
    const auto a1 = word(1), a2 = word(2), a3 = word(3);

    if (n >= 4 && a1 == "user" && a2 == "unlock" && a3 == "--address") {
        if (n == 4) return {.verb = Verb::unlock_address_usage};
        return {.verb = Verb::unlock_address, .target = args[4]};
    }
    if (n >= 4 && a1 == "user" && a2 == "unlock") return {.verb = Verb::unlock_name, .target = args[3]};
    if (n >= 4 && a1 == "user" && a2 == "add") {
        return {.verb = Verb::user_add, .target = args[3], .admin = has_admin_flag(args)};
    }
    // The tests for a missing word ask for an exact count, so "user" alone is told what is
    // missing, while "user remove x" matches none of them and ends as a usage error.
    if (n == 3 && a1 == "user" && a2 == "add") return missing(missing_user_add);
    if (n == 3 && a1 == "user" && a2 == "unlock") return missing(missing_user_unlock);
    if (n == 2 && a1 == "user") return missing(missing_user_word);
    if (n >= 2 && (a1 == "version" || a1 == "--version")) return {.verb = Verb::version};
    if (n >= 2 && a1 == "openapi") return {.verb = Verb::openapi};
    if (n >= 2 && a1 == "install") return {.verb = Verb::install, .arguments = from(args, 2)};
    if (n >= 2 && a1 == "sweep") return {.verb = Verb::sweep};
    if (n >= 3 && a1 == "pair") return {.verb = Verb::pair, .target = args[2]};
    if (n == 2 && a1 == "pair") return missing(missing_pair_name);
    if (n >= 3 && a1 == "plugin") return {.verb = Verb::plugin, .target = args[2], .arguments = from(args, 3)};
    if (n == 2 && a1 == "plugin") return missing(missing_plugin_name);
    if (n >= 4 && a1 == "config" && a2 == "write") return {.verb = Verb::config_write, .target = args[3]};
    if (n == 3 && a1 == "config" && a2 == "write") return missing(missing_config_directory);
    // Catches whatever is left of "config", a wrong second word included: "config read" gets the
    // same sentence as "config" alone. It has to follow the two "config write" tests.
    if (n >= 2 && a1 == "config") return missing(missing_config_write);
    if (n >= 2 && a1 == "backup") return {.verb = Verb::backup, .arguments = from(args, 2)};
    if (n >= 2 && a1 == "restore") return {.verb = Verb::restore, .arguments = from(args, 2)};
    if (n >= 2 && a1 == "takeover") return {.verb = Verb::takeover, .arguments = from(args, 2)};
    // Exact counts keep a stray word from starting the service: "quolix serve now" has three
    // arguments and falls through to the usage error. So does a list without even the program's
    // path.
    if (n == 1 || (n == 2 && a1 == "serve")) return {.verb = Verb::serve};
    if (n >= 2 && (a1 == "help" || a1 == "--help" || a1 == "-h")) return {.verb = Verb::help};
    return {.verb = Verb::usage_error};
}

// A new verb needs its line here by hand, as nothing derives this text from Verb or from the tests
// in choose_command.
std::string_view usage_text() {
    return "usage: quolix [serve]                      run the service (the default)\n"
           "       quolix version                      print the version\n"
           "       quolix openapi                      print the API description as YAML\n"
           "       quolix user add <name> [--admin]    set a user's password (read from standard input)\n"
           "       quolix user unlock <name>           forget the refused sign-ins of a user\n"
           "       quolix user unlock --address <address>\n"
           "                                           forget the refused sign-ins of an address\n"
           "       quolix pair <name>                  pair one more phone with a user, print its token\n"
           "       quolix plugin <name> [scope...]     register a plugin, print its token\n"
           "       quolix config write <directory>     write Asterisk's files into a directory\n"
           "       quolix backup [--send] [--check] <archive>\n"
           "                                           write a backup archive, and send it to the destination\n"
           "       quolix restore <archive> [--yes]    restore an archive (\"--yes\" to replace everything)\n"
           "       quolix restore --away [--yes]       restore the newest archive at the backup destination\n"
           "       quolix sweep                        run the retention sweep once\n"
           "       quolix takeover                     make this standby the live phone system\n"
           "       quolix install [--sip-domain <name>] [--admin <name>] [options...]\n"
           "                                           make a fresh machine ready (asks what it lacks);\n"
           "                                           `quolix help` and `quolix install --help` list its options\n"
           "       quolix help                         print this text\n"
           "The configuration comes from QUOLIX_ variables and the environment file, /etc/quolix/quolix.env\n"
           "unless QUOLIX_ENV_FILE names another, which `quolix install` writes; the service names at start\n"
           "every value it cannot work with, and what to write instead. Every variable is listed in\n"
           "docs/configuration.md of quolix's source, beside the guide docs/deploying.md.";
}

std::string_view verb_name(Verb verb) {
    // There is no default case, so that a compiler warning for unhandled enumerators can point out
    // a verb added without a word; the return after the switch serves values outside the
    // enumeration. Several verbs share a word, so it cannot be mapped back to one verb.
    switch (verb) {
    case Verb::unlock_address_usage:
    case Verb::unlock_address:
    case Verb::unlock_name: return "user unlock";
    case Verb::user_add: return "user add";
    case Verb::version: return "version";
    case Verb::openapi: return "openapi";
    case Verb::install: return "install";
    case Verb::sweep: return "sweep";
    case Verb::pair: return "pair";
    case Verb::plugin: return "plugin";
    case Verb::config_write: return "config write";
    case Verb::backup: return "backup";
    case Verb::restore: return "restore";
    case Verb::takeover: return "takeover";
    case Verb::help: return "help";
    case Verb::missing_word:
    case Verb::usage_error: return "usage";
    case Verb::serve: return "serve";
    }
    return "serve";
}

}  // namespace quolix
