// What a FreePBX office dialled that this system has no equivalent for: conference rooms, parking
// lots and the short codes of FreePBX's features. Nothing of them comes over; each kind gets one
// note that names them by the numbers and names the office knows them by, and says what dialling
// them does here.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/plan_notes.hpp"

namespace quolix::moving {
namespace {

// The short code that opens a phone's own mailbox, here as on FreePBX.
constexpr std::string_view own_mailbox_code = "*97";

// A number with its name behind it, when it has one.
std::string feature_with_name(std::string_view number, std::string_view name) {
    name = trim(name);
    return name.empty() ? std::string(trim(number)) : fmt::format("{} {}", trim(number), name);
}

std::string features_listed(const std::vector<std::string>& things) {
    return fmt::format("{}", fmt::join(things, ", "));
}

void read_conference_rooms(const DumpContext& context, Plan& plan) {
    std::vector<std::string> rooms;
    std::vector<std::string> numbers;
    for (const RowMap row : table_rows(context.tables, "meetme")) {
        context.take(row);  // the note names each room; its PINs are not repeated
        rooms.push_back(feature_with_name(row.text("exten"), row.text("description")));
        numbers.emplace_back(trim(row.text("exten")));
    }
    if (rooms.empty()) return;
    plan.skipped.push_back(fmt::format(
        "{} {} {} no equivalent here and {} not carried over, so dialling {} reaches nothing here",
        rooms.size() == 1 ? "the conference room" : "the conference rooms", features_listed(rooms),
        rooms.size() == 1 ? "has" : "have", rooms.size() == 1 ? "was" : "were", fmt::join(numbers, " or ")));
}

void read_parking_lots(const DumpContext& context, Plan& plan) {
    for (const RowMap row : table_rows(context.tables, "parkplus")) {
        context.take(row);
        const std::string_view number = trim(row.text("parkext"));
        const std::string_view first = trim(row.text("parkpos"));
        const std::int64_t slots = parse_whole_number(trim(row.text("numslots"))).value_or(0);
        const std::int64_t first_slot = parse_whole_number(first).value_or(0);
        const std::string places = slots > 0 && first_slot > 0
                                       ? fmt::format(", its calls waiting on {} to {},", first_slot, first_slot + slots - 1)
                                       : std::string();
        plan.skipped.push_back(fmt::format(
            "the parking lot {}{} has no equivalent here and was not carried over: a call can no longer be parked "
            "on {} and taken up again from another phone",
            feature_with_name(number, row.text("name")), places, number.empty() ? "it" : number));
    }
}

void read_short_codes(const DumpContext& context, Plan& plan) {
    std::vector<std::string> lost;
    bool mailbox_kept = false;
    std::size_t switched_off = 0;
    for (const RowMap row : table_rows(context.tables, "featurecodes")) {
        context.take(row);
        std::string_view code = trim(row.text("customcode"));
        if (code.empty()) code = trim(row.text("defaultcode"));
        if (code.empty()) continue;  // a feature without a code is dialled by nothing
        if (trim(row.text("enabled")) != "1") {
            ++switched_off;
            continue;
        }
        if (code == own_mailbox_code) {
            mailbox_kept = true;
            continue;
        }
        std::string_view what = trim(row.text("description"));
        if (what.empty()) what = trim(row.text("featurename"));
        lost.push_back(what.empty() ? std::string(code) : fmt::format("{} ({})", code, what));
    }
    if (lost.empty()) return;
    const std::size_t shown = std::min(lost.size(), most_things_in_a_note);
    std::string codes = features_listed(std::vector<std::string>(lost.begin(), lost.begin() + static_cast<std::ptrdiff_t>(shown)));
    if (lost.size() > shown) codes += fmt::format(" and {} more", lost.size() - shown);
    plan.skipped.push_back(fmt::format(
        "the short codes {} worked on FreePBX and reach nothing here: a phone here dials *97 for its own mailbox{} and "
        "*46 to say whether it takes calls; tell the office before the old system is switched off{}",
        codes, mailbox_kept ? " (as it did on FreePBX)" : "",
        switched_off == 0 ? std::string()
                          : fmt::format(" ({} more short codes were switched off on FreePBX and did nothing there)",
                                        switched_off)));
}

}  // namespace

void read_features(const DumpContext& context, Plan& plan) {
    read_conference_rooms(context, plan);
    read_parking_lots(context, plan);
    read_short_codes(context, plan);
}

}  // namespace quolix::moving
