/*
 * Turns the findings of one pass into alerts and keeps the memory of what was told.
 * compare_findings reads both maps but changes only `seen`; an alert enters or leaves `said` when
 * note_said_alert is called for it, so one that is never noted stays due on later passes while its
 * condition holds. read_open_alerts restores `said` from the text that open_alerts_json writes.
 */
#include "watch/open_alerts.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quolix {
namespace {

// The standby facts are filled in on a live machine too, with `live` empty, so having them is not
// enough.
bool is_standby_machine(const StatusSummary& summary) { return summary.standby && !summary.standby->live.empty(); }

bool begins_with_any(const std::string& key, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return starts_with(key, prefix); });
}

}  // namespace

OpenAlerts read_open_alerts(std::string_view stored) {
    // The stored text is our own, but it sits in a table anybody with the database can edit.
    const nlohmann::json value = nlohmann::json::parse(stored, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return {};
    OpenAlerts open;
    for (const auto& [key, title] : value.items()) {
        if (!title.is_string()) return {};
        open.said[key] = title.get<std::string>();
    }
    // With `seen` started from `said`, a told check that is gone in the first pass after loading
    // is held back once, and told well again only if the next pass lacks it too.
    open.seen = open.said;
    return open;
}

std::vector<std::string> unjudged_prefixes(const StatusSummary& summary) {
    if (!summary.database_answers || summary.loading_copy) return {""};
    // Tested before asterisk_answers because this list already holds the call checks and adds
    // backup and standby:pull.
    if (is_standby_machine(summary)) return {"phones", "trunk:", "queue:", "quiet", "backup", "standby:pull"};
    if (!summary.asterisk_answers) return {"phones", "trunk:", "queue:", "quiet"};
    std::vector<std::string> prefixes;
    if (!summary.registrations_known) prefixes.emplace_back("trunk:");
    if (!summary.disk_percent) prefixes.emplace_back("disk");
    if (!summary.certificate_days) prefixes.emplace_back("certificate");
    return prefixes;
}

std::vector<Alert> compare_findings(OpenAlerts& open, const std::vector<Finding>& findings,
                                    const std::vector<std::string>& prefixes) {
    std::map<std::string, std::string> this_pass;
    for (const auto& finding : findings) this_pass[finding.key] = finding.title;

    std::vector<Alert> alerts;
    for (const auto& finding : findings) {
        if (open.seen.contains(finding.key) && !open.said.contains(finding.key)) alerts.push_back(WrongAlert{finding});
    }
    // The map is ordered by its keys' bytes, so the well-again alerts come out in that order.
    for (const auto& [check, title] : open.said) {
        if (begins_with_any(check, prefixes) || this_pass.contains(check) || open.seen.contains(check)) continue;
        alerts.push_back(BetterAlert{.check = check, .what = title});
    }
    // Replaced only after both loops have read the previous pass: when quiet is found in passes 1
    // and 2, pass 1 only records it here and pass 2 tells it.
    open.seen = std::move(this_pass);
    return alerts;
}

void note_said_alert(std::map<std::string, std::string>& said, const Alert& alert) {
    if (const auto* wrong = std::get_if<WrongAlert>(&alert)) {
        said[wrong->finding.key] = wrong->finding.title;
    } else if (const auto* better = std::get_if<BetterAlert>(&alert)) {
        said.erase(better->check);
    } else {
        said.erase("test");
    }
}

std::string open_alerts_json(const std::map<std::string, std::string>& said) {
    try {
        return nlohmann::json(said).dump();
    } catch (const nlohmann::json::exception&) {
        return {};  // a title that is not UTF-8 cannot be written
    }
}

}  // namespace quolix
