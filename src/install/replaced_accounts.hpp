#pragma once
// What an Asterisk set up by hand loses when install writes its files over the administrator's
// own: the manager users of manager.conf and the endpoints (phones and trunks) of pjsip.conf and
// pjsip_wizard.conf, named so that nobody learns of them from a phone that stopped registering.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// The sections of an Asterisk configuration text that are not templates (a "(!)" after the name)
// and whose type, their own "type =" line or one taken from the templates they name, is `type`;
// an empty `type` takes every section but "general". In the order they stand, each once.
std::vector<std::string> conf_sections_of_type(std::string_view text, std::string_view type);

struct ReplacedAccounts {
    std::vector<std::string> manager_users;
    std::vector<std::string> endpoints;
};

// The accounts in the files of the folder that quolix did not write and is about to replace.
// Files that are missing, unreadable or quolix's own give nothing. Blocking.
ReplacedAccounts find_replaced_accounts(const std::filesystem::path& config_dir);

// The lines that name them, none when there are none.
std::vector<std::string> describe_replaced_accounts(const std::filesystem::path& config_dir,
                                                    const ReplacedAccounts& accounts);

}  // namespace quolix
