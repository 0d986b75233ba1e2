// The VoIP providers of a 3CX configuration, each with the first external line that registers
// with it, become trunks; other gateways (devices, other phone systems) are noted.

#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "moving/3cx_access.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/dial_digits.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// The host with its port, unless the port is the usual one or none.
std::string host_text(XmlElement provider, std::string_view host) {
    const std::string_view port = child_text(provider, "ProxyPort");
    if (port.empty() || port == "0" || port == "5060") return std::string(host);
    return fmt::format("{}:{}", host, port);
}

// The user in the From header: the username when the provider sends its authentication ID there.
std::string_view from_user(XmlElement provider, std::string_view user) {
    const XmlElement param = from_user_param(child_element(provider, "ArrayOfOutboundParam"));
    return attribute_value(param, "ValueName") == "$AuthID" ? user : std::string_view{};
}

// Notes how the provider's SIP headers were written beyond the From user the trunk takes: here a
// trunk writes them as Asterisk does. The list speaks for every parameter it holds.
void note_header_params(XmlElement provider, std::string_view name, Plan& plan) {
    const XmlElement params = child_element(provider, "ArrayOfOutboundParam");
    std::vector<std::string> written;
    for (XmlElement param : named_children(params, "OutboundParam")) {
        const std::string_view param_name = attribute_value(param, "ParamName").value_or("");
        const std::string_view value = attribute_value(param, "ValueName").value_or("");
        if (value.empty() || (param_name == "FromUserPart" && value == "$AuthID")) continue;
        written.push_back(fmt::format("{} as {}", param_name, value));
    }
    account_for(params);
    if (written.empty()) return;
    plan.skipped.push_back(fmt::format(
        "trunk {} wrote its SIP headers its own way ({}); here a trunk writes them as Asterisk does, with the username "
        "as the From user only where the provider took the AuthID there",
        name, fmt::join(written, ", ")));
}

void add_trunk(XmlElement provider, XmlElement dn, Plan& plan) {
    const std::string_view name = child_text(provider, "Name");
    const XmlElement line = line_of_provider(dn, name);
    if (!line) {
        plan.skipped.push_back(fmt::format("trunk {} has no line with a username and password, and half a trunk is refused", name));
        account_for(provider);
        return;
    }
    std::string_view host = child_text(provider, "Host");
    const std::string_view proxy = child_text(provider, "ProxyHost");
    if (host.empty()) host = proxy;
    const std::string_view user = child_text(line, "AuthID");
    const std::string_view secret = child_text(line, "AuthPassword");
    if (host.empty() || user.empty() || secret.empty()) {
        plan.skipped.push_back(
            fmt::format("trunk {} has no host, username or secret in the backup, and half a trunk is refused", name));
        account_for(provider);
        return;
    }
    const std::string host_and_port = host_text(provider, host);
    // A trunk here has one host and no proxy of its own: a proxy beside the host is not lost
    // without a word.
    if (!proxy.empty() && proxy != host) {
        plan.skipped.push_back(fmt::format(
            "trunk {} went through the proxy {} to its host {}; here a trunk has no proxy of its own, so it registers "
            "and calls at {} directly",
            name, proxy, host, host_and_port));
    }
    note_header_params(provider, name, plan);
    add_step(plan, fmt::format("trunk {} at {}", name, host_and_port), "trunk.add",
             {{"trunk_name", name},
              {"trunk_host", host_and_port},
              {"trunk_user", user},
              {"trunk_secret", secret},
              {"trunk_from_user", from_user(provider, user)},
              {"trunk_caller", caller_digits(child_text(line, "ExternalNumber"), fmt::format("trunk {}", name), plan)}});
}

}  // namespace

void read_3cx_gateways(const TenantContext& context, Plan& plan) {
    const XmlElement gateways = child_element(context.root, "Gateways");
    if (!gateways) return;
    const XmlElement dn = child_element(context.tenant, "DN");
    for (XmlElement provider : named_children(gateways, "VoipProvider")) add_trunk(provider, dn, plan);
    std::vector<std::string_view> internal;
    for (XmlElement gateway : named_children(gateways, "Gateway")) {
        account_for(gateway);
        if (child_text(gateway, "Internal") == "True") {
            internal.push_back(child_text(gateway, "Name"));
            continue;
        }
        plan.skipped.push_back(fmt::format(
            "gateway {} is a device or another phone system, not a provider, and was not carried over",
            child_text(gateway, "Name")));
    }
    if (!internal.empty()) {
        plan.skipped.push_back(fmt::format(
            "the internal {} {} {} 3CX's own, and neither {} nor the lines over {} were carried over",
            internal.size() == 1 ? "gateway" : "gateways", fmt::join(internal, ", "), internal.size() == 1 ? "is" : "are",
            internal.size() == 1 ? "it" : "they", internal.size() == 1 ? "it" : "them"));
    }
}

}  // namespace quolix::moving
