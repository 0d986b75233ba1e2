#pragma once
// The install verb's options: what the command line gives (and, when it asks, what the questions
// put in under the same names), read from one map by everything after the questions.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// Option name (the argument's text after "--") to its value.
using InstallOptions = std::map<std::string, std::string, std::less<>>;

// The database route Asterisk is given when QUOLIX_DB names no port, and when --db-port is no port.
inline constexpr std::uint16_t default_install_db_port = 5432;

// The options of `quolix install`, each with its default, as `install --help` and `quolix help`
// print them.
std::string_view install_usage();

// Every argument of two or more bytes that begins with "--" names an option (the rest of it,
// possibly empty). Its value is the next argument, consumed, unless there is none or the next one
// is itself two or more bytes beginning with "--": then the value is "yes". Other arguments are
// passed over. The later of two values of one option wins.
InstallOptions parse_install_options(const std::vector<std::string>& arguments);

std::optional<std::string> install_option(const InstallOptions& options, std::string_view name);
std::string install_option_or(const InstallOptions& options, std::string_view name, std::string_view fallback);

// The HTTPS domain: absent when the option is missing or exactly "none".
std::optional<std::string> https_domain_option(const InstallOptions& options);

// One line per required option that is missing: --sip-domain first, then --admin.
std::vector<std::string> missing_install_options(const InstallOptions& options);

// The trunk the options describe, in the order its columns are written.
struct TrunkOptions {
    std::string name;
    std::string host;
    std::string user;
    std::string secret;
    std::string from_user;
    std::string outbound_caller;
    bool operator==(const TrunkOptions&) const = default;
};

// The trunk when --trunk-host, --trunk-user and a secret are there. The secret is --trunk-secret
// when given (even empty), else QUOLIX_TRUNK_SECRET of the process environment (never the
// environment file) when it is set, text and not empty.
std::optional<TrunkOptions> trunk_options(const InstallOptions& options);

// The options naming files and folders (--asterisk-config, --env-file, --service-file,
// --asterisk-dropin, --wake-token-file) made absolute against the current folder, so that the
// service unit, the drop-in and the environment file name them wherever they are read from. A
// value of "none" and an empty value stay as they are.
void make_install_paths_absolute(InstallOptions& options);

// Where the service listens for HTTP: --http-addr when given; else, when --quolix-url is a plain
// http:// URL with an explicit port on an address or "localhost", that address and port (the dial
// plan calls the service there); else "127.0.0.1:8080".
std::string install_http_addr(const InstallOptions& options);

// Where the service reaches the Manager Interface that --ami-bind opens: that address on port
// 5038, or 127.0.0.1:5038 when the manager listens on every address (0.0.0.0, ::) or no option
// was given.
std::string install_ami_addr(const InstallOptions& options);

// On a later run, the values the earlier environment file holds stand in for the options not
// given, so that a run made to add a trunk keeps the addresses, the folder, the database route and
// the SIP domain the first one was told: --sip-domain, --asterisk-config, --ami-bind and
// --public-url each from its variable; --quolix-url and --http-addr from theirs only when neither
// is given; the --db-* options from QUOLIX_DB_* only when none of them is given.
void take_earlier_answers(InstallOptions& options, std::string_view earlier_env);

// The address phones and the phone app are handed: --public-url, else https:// and the HTTPS
// domain; none when neither is there.
std::optional<std::string> install_public_url(const InstallOptions& options);

// A port written in decimal with an optional leading "+" and at most 65535; anything else
// (empty, a lone sign, a minus, letters, a larger number) gives 5432.
std::uint16_t parse_install_port(std::string_view text);

}  // namespace quolix
