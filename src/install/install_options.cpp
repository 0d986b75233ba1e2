#include "install/install_options.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/listen_address.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

bool names_option(std::string_view argument) { return argument.size() >= 2 && argument.starts_with("--"); }

}  // namespace

std::string_view install_usage() {
    return "quolix install [options]: make a fresh machine ready (run as root). Without --sip-domain and --admin it\n"
           "asks on a terminal; the administrator's password is then read from standard input.\n"
           "  --sip-domain <name>        the name phones register against (asked: the host name)\n"
           "  --admin <name>             the first administrator (asked: admin)\n"
           "  --https-domain <name>|none a certificate is ordered for it at the service's start (none)\n"
           "  --interactive              ask the questions even with options or off a terminal\n"
           "  --trunk-host <host>        the provider's host; with --trunk-user and a secret makes a trunk (none)\n"
           "  --trunk-user <name>        the user name at the provider (none)\n"
           "  --trunk-secret <text>      the provider's secret (QUOLIX_TRUNK_SECRET of the process, else none)\n"
           "  --trunk-name <name>        the trunk's name (trunk)\n"
           "  --trunk-from-user <name>   the From user the provider expects (empty)\n"
           "  --outbound-caller <number> the number the world sees on calls out (empty)\n"
           "  --asterisk-config <dir>    Asterisk's configuration folder (/etc/asterisk)\n"
           "  --quolix-url <url>         where the dial plan calls the service (http://127.0.0.1:8080)\n"
           "  --http-addr <host:port>    where the service listens for HTTP (the address and port of an\n"
           "                             http:// --quolix-url on an address, else 127.0.0.1:8080)\n"
           "  --public-url <url>         the address phones reach this machine at, handed out when a phone is\n"
           "                             paired (https:// and the --https-domain, else none)\n"
           "  --inbound-target <target>  where a call goes that no number names, stored as a setting (00)\n"
           "  --ami-bind <address>       the address Asterisk's Manager Interface listens on (127.0.0.1)\n"
           "  --db-host <host>           the database host Asterisk is given (QUOLIX_DB's host, else 127.0.0.1)\n"
           "  --db-port <port>           the database port Asterisk is given (QUOLIX_DB's port, else 5432)\n"
           "  --db-name <name>           the database Asterisk is given (QUOLIX_DB's dbname, else quolix)\n"
           "  --db-user <name>           the role Asterisk is given (QUOLIX_DB's user, else quolix)\n"
           "  --db-password <text>       the role's password Asterisk is given (QUOLIX_DB's password, else empty)\n"
           "  --wake-url <url>           the push service that wakes sleeping phones (https://push.ruvato.net/v1/wake)\n"
           "  --wake-token-file <path>   where the push service's token is kept (/etc/ruvato/wake-token)\n"
           "  --env-file <path>          the environment file (QUOLIX_ENV_FILE, else /etc/quolix/quolix.env)\n"
           "  --service-file <path>|none the service unit (/etc/systemd/system/quolix.service)\n"
           "  --service-user <name>      the user the service runs as (quolix)\n"
           "  --asterisk-dropin <path>|none\n"
           "                             Asterisk's drop-in that sets ODBCINI\n"
           "                             (/etc/systemd/system/asterisk.service.d/quolix-odbc.conf)\n"
           "  --help                     print this text and change nothing\n"
           "The database is the one QUOLIX_DB names (quolix on 127.0.0.1:5432, role quolix, unless it says other):\n"
           "its database and role must exist; install brings the schema up to date. Relative paths are taken\n"
           "from the current folder. Run again (to add a trunk, say), it keeps the secrets, the values the\n"
           "environment file holds for options not given, and every line of it that it does not write, and\n"
           "keeps a copy of the file as it was. The guide docs/deploying.md of quolix's source tells the\n"
           "whole way.";
}

InstallOptions parse_install_options(const std::vector<std::string>& arguments) {
    InstallOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!names_option(arguments[i])) continue;
        std::string name = arguments[i].substr(2);
        if (i + 1 < arguments.size() && !names_option(arguments[i + 1])) {
            options.insert_or_assign(std::move(name), arguments[++i]);
        } else {
            options.insert_or_assign(std::move(name), "yes");
        }
    }
    return options;
}

std::optional<std::string> install_option(const InstallOptions& options, std::string_view name) {
    auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

std::string install_option_or(const InstallOptions& options, std::string_view name, std::string_view fallback) {
    return install_option(options, name).value_or(std::string(fallback));
}

std::optional<std::string> https_domain_option(const InstallOptions& options) {
    auto domain = install_option(options, "https-domain");
    if (domain == "none") return std::nullopt;
    return domain;
}

std::vector<std::string> missing_install_options(const InstallOptions& options) {
    std::vector<std::string> missing;
    if (!options.contains("sip-domain")) {
        missing.emplace_back(
            "--sip-domain: the name this PBX answers to. A phone with accounts on two systems cannot tell them apart "
            "without it.");
    }
    if (!options.contains("admin")) {
        missing.emplace_back("--admin: who administers this system. Their password is read from stdin.");
    }
    return missing;
}

std::optional<TrunkOptions> trunk_options(const InstallOptions& options) {
    std::optional<std::string> secret = install_option(options, "trunk-secret");
    if (!secret) {
        // Only the process environment: a secret left in the environment file by an earlier run
        // must not make a trunk nobody asked for.
        if (const char* value = std::getenv("QUOLIX_TRUNK_SECRET"); value && *value && is_valid_utf8(value)) {
            secret = value;
        }
    }
    auto host = install_option(options, "trunk-host");
    auto user = install_option(options, "trunk-user");
    if (!secret || !host || !user) return std::nullopt;
    return TrunkOptions{
        .name = install_option_or(options, "trunk-name", "trunk"),
        .host = *host,
        .user = *user,
        .secret = *secret,
        .from_user = install_option_or(options, "trunk-from-user", ""),
        .outbound_caller = install_option_or(options, "outbound-caller", ""),
    };
}

void make_install_paths_absolute(InstallOptions& options) {
    constexpr std::array<std::string_view, 5> paths = {"asterisk-config", "env-file", "service-file",
                                                       "asterisk-dropin", "wake-token-file"};
    for (std::string_view name : paths) {
        auto found = options.find(name);
        if (found == options.end() || found->second.empty() || found->second == "none") continue;
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(found->second, error);
        if (!error) found->second = absolute.lexically_normal().string();
    }
}

std::string install_http_addr(const InstallOptions& options) {
    constexpr std::string_view fallback = "127.0.0.1:8080";
    if (auto given = install_option(options, "http-addr")) return *given;
    std::string_view url = options.contains("quolix-url") ? std::string_view(options.find("quolix-url")->second) : "";
    if (!url.starts_with("http://")) return std::string(fallback);
    url.remove_prefix(7);
    url = url.substr(0, url.find_first_of("/?#"));
    auto split = split_listen_address(url);
    if (!split || url.find('@') != std::string_view::npos) return std::string(fallback);
    auto& [host, port] = *split;
    if (host == "localhost") return fmt::format("127.0.0.1:{}", port);
    const bool address = !host.empty() && (host.find(':') != std::string::npos ||
                                           host.find_first_not_of("0123456789.") == std::string::npos);
    if (!address) return std::string(fallback);
    return host.find(':') != std::string::npos ? fmt::format("[{}]:{}", host, port) : std::string(url);
}

std::string install_ami_addr(const InstallOptions& options) {
    const std::string bind = install_option_or(options, "ami-bind", "127.0.0.1");
    if (bind.empty() || bind == "0.0.0.0" || bind == "::" || bind == "[::]") return "127.0.0.1:5038";
    if (bind.find(':') != std::string::npos && !bind.starts_with('[')) return fmt::format("[{}]:5038", bind);
    return fmt::format("{}:5038", bind);
}

void take_earlier_answers(InstallOptions& options, std::string_view earlier_env) {
    struct Earlier {
        std::string_view option;
        std::string_view variable;
    };
    auto take_group = [&](std::initializer_list<Earlier> group) {
        for (const auto& [option, variable] : group) {
            if (options.contains(option)) return;
        }
        for (const auto& [option, variable] : group) {
            if (auto value = find_env_file_value(earlier_env, variable)) options.emplace(option, *value);
        }
    };
    take_group({{"sip-domain", "QUOLIX_SIP_DOMAIN"}});
    take_group({{"asterisk-config", "QUOLIX_ASTERISK_CONFIG"}});
    take_group({{"ami-bind", "QUOLIX_AMI_BIND"}});
    take_group({{"public-url", "QUOLIX_PUBLIC_URL"}});
    take_group({{"wake-url", "QUOLIX_WAKE_URL"}});
    take_group({{"wake-token-file", "QUOLIX_WAKE_TOKEN_FILE"}});
    take_group({{"quolix-url", "QUOLIX_DIALPLAN_URL"}, {"http-addr", "QUOLIX_HTTP_ADDR"}});
    take_group({{"db-host", "QUOLIX_DB_HOST"},
                {"db-port", "QUOLIX_DB_PORT"},
                {"db-name", "QUOLIX_DB_NAME"},
                {"db-user", "QUOLIX_DB_USER"},
                {"db-password", "QUOLIX_DB_PASSWORD"}});
}

std::optional<std::string> install_public_url(const InstallOptions& options) {
    if (auto given = install_option(options, "public-url")) return given;
    if (auto domain = https_domain_option(options)) return fmt::format("https://{}", *domain);
    return std::nullopt;
}

std::uint16_t parse_install_port(std::string_view text) {
    unsigned long long port = 0;
    if (!parse_unsigned(text, 65535, port)) return default_install_db_port;
    return static_cast<std::uint16_t>(port);
}

}  // namespace quolix
