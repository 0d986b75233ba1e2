#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/endpoint_secrets.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/dial_digits.hpp"
#include "moving/freepbx_extension_forwarding.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_settings_rows.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Calls in from outside, out to outside, in from inside, out to inside.
constexpr std::array<std::string_view, 4> recording_columns = {
    "recording_in_external", "recording_out_external", "recording_in_internal", "recording_out_internal"};

bool is_yes(std::string_view value) { return value == "yes" || value == "force"; }
bool is_no(std::string_view value) { return value == "no" || value == "never"; }

bool has_any_recording_column(const RowMap& row) {
    for (std::string_view column : recording_columns) {
        if (row.contains(column)) return true;
    }
    return false;
}

// "all", "none", or the empty text for the installation's choice; notes a choice made per
// direction, which here becomes one choice for every call.
std::string recording_choice(const RowMap& row, std::string_view number, Plan& plan) {
    std::array<std::string, 4> values;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = column_or_dontcare(row, recording_columns[i]);

    std::string choice;
    if (std::any_of(values.begin(), values.end(), [](const std::string& v) { return is_yes(v); })) {
        choice = "all";
    } else if (std::all_of(values.begin(), values.end(), [](const std::string& v) { return is_no(v); })) {
        choice = "none";
    }
    if (std::any_of(values.begin(), values.end(), [&](const std::string& v) { return v != values[0]; })) {
        const std::string_view outcome = choice == "all"    ? "records every call"
                                         : choice == "none" ? "records none"
                                                            : "records as the installation does";
        plan.skipped.push_back(fmt::format(
            "extension {} recorded by direction (in from outside {}, out to outside {}, in from inside {}, out to "
            "inside {}); here a number records every call or none, so it {}",
            number, values[0], values[1], values[2], values[3], outcome));
    }
    return choice;
}

// The password when the making of the extension will take it; otherwise a note says that a new
// one is made.
std::optional<std::string> usable_secret(const DumpContext& context, std::string_view number, Plan& plan) {
    const std::optional<RowMap> row = find_keyword_row(context, "sip", number, "secret");
    context.take(row);
    std::string secret = row ? std::string(row->text("data")) : std::string();
    if (secret.empty()) {
        plan.skipped.push_back(fmt::format(
            "extension {}: the dump carries no password for it, so a new one is generated and the phone needs it",
            number));
        return std::nullopt;
    }
    // Counted as the making of an extension counts it: trimmed, in characters. Counting bytes of
    // the untrimmed text would carry passwords that are then refused, and the extension with them.
    if (!asterisk::is_long_enough_secret(trim(secret))) {
        plan.skipped.push_back(fmt::format(
            "extension {}: its password is shorter than eight characters, so a new one is generated and the phone "
            "needs it",
            number));
        return std::nullopt;
    }
    return secret;
}

// The most kinds of phone settings the note on them names; the rest are counted.
constexpr std::size_t most_settings_named = 50;

// The rows of the carried extensions' phones in `sip` that no one read (all but the password) say
// how each phone spoke to FreePBX: codecs, DTMF, NAT, its context. Here every phone gets this
// system's own, so one note speaks for them by their keywords. The `devices` rows of the carried
// extensions are spoken for by their extension, but for a caller number of their own on
// emergency calls, which is named.
void note_phone_settings(const DumpContext& context, const std::set<std::string, std::less<>>& carried, Plan& plan) {
    std::vector<std::string> keywords;
    std::set<std::string, std::less<>> with_settings;
    for (const RowMap row : table_rows(context.tables, "sip")) {
        const std::string_view id = row.text("id");
        if (!carried.contains(id) || context.ledger.taken(row.table(), row.row())) continue;
        context.take(row);
        with_settings.emplace(id);
        const std::string keyword(trim(row.text("keyword")));
        if (!keyword.empty() && std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
            keywords.push_back(keyword);
        }
    }
    if (!with_settings.empty()) {
        const std::size_t more = keywords.size() > most_settings_named ? keywords.size() - most_settings_named : 0;
        keywords.resize(keywords.size() - more);
        if (more > 0) keywords.push_back(fmt::format("and {} more", more));
        plan.skipped.push_back(fmt::format(
            "the phone settings of {} {} in the dump ({}) said how {} spoke to FreePBX; here every phone gets this "
            "system's own, so none of them came over: a phone that needed one of its own (a fixed address, a codec, "
            "NAT) is set up again by hand",
            with_settings.size() == 1 ? "extension" : "extensions", fmt::join(with_settings, ", "),
            fmt::join(keywords, ", "), with_settings.size() == 1 ? "its phone" : "each phone"));
    }
    for (const RowMap row : table_rows(context.tables, "devices")) {
        const std::string_view id = row.text("id");
        if (!carried.contains(id)) continue;
        context.take(row);
        const std::string_view emergency = trim(row.text("emergency_cid"));
        if (emergency.empty()) continue;
        plan.skipped.push_back(fmt::format(
            "extension {} showed {} on emergency calls, its emergency caller id; here an extension shows the same "
            "number on every call, so a call from it to 110 or 112 shows what its other calls show: where the "
            "emergency services must see {}, give the extension that number under Extensions",
            id, emergency, emergency));
    }
}

}  // namespace

void read_extensions(const DumpContext& context, Plan& plan) {
    std::vector<std::string> with_mailbox;
    std::vector<std::string> without_mailbox;
    bool lacks_recording_columns = false;

    std::size_t extensions = 0;
    std::set<std::string, std::less<>> carried;
    for (const RowMap row : table_rows(context.tables, "users")) {
        // An export of more extensions than an office has is read as far as an office goes.
        if (extensions == most_plan_extensions || plan_is_full(plan)) {
            cut_plan(plan);
            break;
        }
        ++extensions;
        context.take(row);
        const std::string number(row.text("extension"));
        if (!is_ascii_digits(number)) {
            plan.skipped.push_back(fmt::format("extension {} is not digits and was not carried over", debug_quote(number)));
            continue;
        }
        const std::string name(row.text("name"));
        carried.insert(number);

        json added = {{"extension", number}, {"display_name", name}};
        if (std::optional<std::string> secret = usable_secret(context, number, plan)) added["secret"] = *secret;
        add_step(plan, thing_called("extension", number, name), "endpoint.add", std::move(added));

        std::string recording;
        if (has_any_recording_column(row)) {
            recording = recording_choice(row, number, plan);
        } else {
            lacks_recording_columns = true;
        }
        const std::string caller = caller_digits(row.text("outboundcid"), fmt::format("extension {}", number), plan);

        std::vector<std::string> summary;
        if (recording == "all") summary.emplace_back("records every call");
        if (recording == "none") summary.emplace_back("records no call");
        if (!caller.empty()) summary.push_back(fmt::format("shows {} outside", caller));
        if (!summary.empty()) {
            add_step(plan, fmt::format("extension {} {}", number, fmt::join(summary, ", ")), "endpoint.update",
                     {{"key", number}, {"display_name", name}, {"recording", recording}, {"endpoint_caller", caller}});
        }

        note_extension_forwarding(context, row, number, plan);

        const std::optional<std::string_view> voicemail = row.find("voicemail");
        if (!voicemail || voicemail->empty() || *voicemail == "novm") {
            without_mailbox.push_back(number);
        } else {
            with_mailbox.push_back(number);
        }
    }

    if (!with_mailbox.empty()) {
        add_step(plan, "voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}});
        for (const std::string& number : without_mailbox) {
            if (plan.skipped.size() >= most_plan_notes) break;
            plan.skipped.push_back(fmt::format(
                "extension {} had no mailbox; here voicemail is on for every extension or none, and {} had one", number,
                fmt::join(with_mailbox, ", ")));
        }
    }
    note_phone_settings(context, carried, plan);
    if (lacks_recording_columns) {
        plan.skipped.emplace_back(
            "this dump keeps no per direction recording columns on its extensions, so no recording choice was carried "
            "over for any of them; a FreePBX 17 keeps that elsewhere and the old box has to be looked at");
    }
}

}  // namespace quolix::moving
