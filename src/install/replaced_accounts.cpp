/*
 * Splits Asterisk configuration text into sections, works out which ones are accounts, and turns
 * their names into warning lines for the administrator. Text passes from read_sections, which
 * keeps each section's own type and template names, to conf_sections_of_type, which resolves
 * inherited types and filters. find_replaced_accounts runs that over three files of the folder and
 * describe_replaced_accounts words the result. The search has to run before install puts its own
 * files there: a file that quolix wrote counts as holding no accounts, so afterwards the earlier
 * names can no longer be found.
 */
#include "install/replaced_accounts.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "asterisk/kept_copies.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// Asterisk's own files are a few hundred kilobytes at most.
constexpr std::size_t largest_read = 16 * 1024 * 1024;

struct Section {
    std::string name;
    bool is_template = false;
    std::vector<std::string> templates;
    std::optional<std::string> type;
};

// "[name]" or "[name](options)": the options are "!" for a template and the names it takes from.
std::optional<Section> read_header(std::string_view line) {
    if (!line.starts_with('[')) return std::nullopt;
    const std::size_t close = line.find(']');
    // A bracket that never closes makes the line no header; read_sections then tries it as a
    // setting of the section before it.
    if (close == std::string_view::npos) return std::nullopt;
    Section section{.name = std::string(trim(line.substr(1, close - 1)))};
    std::string_view rest = trim(line.substr(close + 1));
    if (rest.starts_with('(') && rest.ends_with(')')) {
        for (const auto& option : split(rest.substr(1, rest.size() - 2), ',')) {
            const std::string_view name = trim(option);
            if (name == "!") {
                section.is_template = true;
            } else if (!name.empty() && name != "+") {
                // A "+" marks a section that adds to an earlier one, so it is no template name.
                // Such a section stays a separate entry here, and the duplicate check in
                // conf_sections_of_type keeps its name from being listed twice.
                section.templates.emplace_back(name);
            }
        }
    }
    return section;
}

std::vector<Section> read_sections(std::string_view text) {
    std::vector<Section> sections;
    for (const auto& raw : split(text, '\n')) {
        std::string_view line = raw;
        line = trim(line.substr(0, line.find(';')));
        if (line.empty()) continue;
        if (auto header = read_header(line)) {
            sections.push_back(std::move(*header));
            continue;
        }
        // Settings above the first header belong to no section and are dropped.
        if (sections.empty()) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (to_lower_ascii(trim(line.substr(0, equals))) != "type") continue;
        std::string_view value = line.substr(equals + 1);
        // Asterisk accepts "=>" as well as "=". Cutting "type => Endpoint" at the "=" leaves ">
        // Endpoint", which becomes "endpoint" once the ">" and the blanks are gone and the case is
        // lowered. A later type line in the same section replaces an earlier one.
        if (value.starts_with('>')) value.remove_prefix(1);
        sections.back().type = to_lower_ascii(trim(value));
    }
    return sections;
}

std::vector<std::string> sections_in(const std::filesystem::path& file, std::string_view type) {
    Result<std::string> text = read_whole_file(file, largest_read);
    if (!text || text->empty() || asterisk::written_by_quolix(*text)) return {};
    return conf_sections_of_type(*text, type);
}

}  // namespace

std::vector<std::string> conf_sections_of_type(std::string_view text, std::string_view type) {
    const std::vector<Section> sections = read_sections(text);
    // A section's type: its own, else the first its templates give, looked up among the templates
    // written above it.
    std::map<std::string, std::optional<std::string>, std::less<>> template_types;
    std::vector<std::string> found;
    for (const Section& section : sections) {
        std::optional<std::string> section_type = section.type;
        for (const auto& name : section.templates) {
            if (section_type) break;
            // A template that is known but has no type leaves section_type empty, so the next name
            // is tried.
            if (auto known = template_types.find(name); known != template_types.end()) section_type = known->second;
        }
        if (section.is_template) {
            // The type stored is the resolved one, so one lookup is enough for a chain: with
            // [base](!) of type endpoint, then [phone](!,base), then [100](phone), phone is stored
            // as endpoint and 100 takes it from there.
            template_types[section.name] = section_type;
            continue;
        }
        const bool wanted = type.empty() ? section.name != "general" : section_type == type;
        if (wanted && std::find(found.begin(), found.end(), section.name) == found.end()) found.push_back(section.name);
    }
    return found;
}

ReplacedAccounts find_replaced_accounts(const std::filesystem::path& config_dir) {
    ReplacedAccounts accounts;
    // Users in manager.conf carry no type line, so the empty type asks for every section but
    // "general".
    accounts.manager_users = sections_in(config_dir / "manager.conf", "");
    accounts.endpoints = sections_in(config_dir / "pjsip.conf", "endpoint");
    // A wizard section makes Asterisk create an endpoint of the same name, so wizards are listed
    // with the endpoints, after those of pjsip.conf, and a name found in both is kept once.
    for (auto& wizard : sections_in(config_dir / "pjsip_wizard.conf", "wizard")) {
        if (std::find(accounts.endpoints.begin(), accounts.endpoints.end(), wizard) == accounts.endpoints.end()) {
            accounts.endpoints.push_back(std::move(wizard));
        }
    }
    return accounts;
}

std::vector<std::string> describe_replaced_accounts(const std::filesystem::path& config_dir,
                                                    const ReplacedAccounts& accounts) {
    std::vector<std::string> lines;
    if (!accounts.manager_users.empty()) {
        lines.push_back(fmt::format(
            "the manager users of the earlier {}, {}, are gone at Asterisk's restart: quolix's own user quolix is the "
            "one left, so whatever logged in with them (a panel, a dialler) stops working",
            (config_dir / "manager.conf").string(), fmt::join(accounts.manager_users, ", ")));
    }
    if (!accounts.endpoints.empty()) {
        lines.push_back(fmt::format(
            "the phones and trunks of the earlier pjsip files, {}, stop registering at Asterisk's restart: make them "
            "again as extensions (endpoint.add takes the phone's old password as secret) and trunks",
            fmt::join(accounts.endpoints, ", ")));
    }
    return lines;
}

}  // namespace quolix
