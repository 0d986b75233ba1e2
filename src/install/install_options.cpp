#include "install/install_options.hpp"

#include <cstdlib>

#include "core/text.hpp"

namespace quolix {
namespace {

bool names_option(std::string_view argument) { return argument.size() >= 2 && argument.starts_with("--"); }

}  // namespace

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

std::uint16_t parse_install_port(std::string_view text) {
    unsigned long long port = 0;
    if (!parse_unsigned(text, 65535, port)) return default_install_db_port;
    return static_cast<std::uint16_t>(port);
}

}  // namespace quolix
