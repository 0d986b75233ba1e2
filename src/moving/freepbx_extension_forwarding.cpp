/*
 * Compares what an extension of the old box did with calls it did not take with what happens here,
 * and adds notes to the plan only where the two differ. Up to three forwarding destinations are
 * gathered into a single note, and the ring time gets one of its own. The plan's steps are not
 * touched.
 */
#include "moving/freepbx_extension_forwarding.hpp"

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"

namespace quolix::moving {
namespace {

struct ForwardingColumn {
    std::string_view column;
    std::string_view when;
};

constexpr std::array<ForwardingColumn, 3> forwarding_columns = {{
    {"noanswer_dest", "when it did not answer"},
    {"busy_dest", "when it was busy"},
    {"chanunavail_dest", "when its phone was not reachable"},
}};

// Whether the destination is what happens here anyway: the extension's own mailbox, or the
// extension itself, whose call goes on to that mailbox.
bool ends_as_here(std::string_view destination, std::string_view number) {
    // For extension 201, "ext-local,vmu201,1" ends as here and "ext-local,vmu202,1" does not. A
    // destination that is no mailbox goes on to the test for the extension's own phone,
    // "ext-local,201,1".
    if (const std::optional<std::string> mailbox = mailbox_of(destination)) return *mailbox == number;
    const std::vector<std::string> pieces = split(trim(destination), ',');
    return pieces.size() >= 2 && trim(pieces[0]) == "ext-local" && trim(pieces[1]) == number;
}

}  // namespace

void note_extension_forwarding(const DumpContext& context, const RowMap& row, std::string_view number, Plan& plan) {
    std::vector<std::string> went;
    for (const ForwardingColumn& forwarding : forwarding_columns) {
        const std::string_view destination = trim(row.text(forwarding.column));
        if (destination.empty() || ends_as_here(destination, number)) continue;
        went.push_back(fmt::format("{}: {}", forwarding.when, destination_in_words(context, destination)));
    }
    if (!went.empty()) {
        plan.skipped.push_back(fmt::format(
            "extension {} sent calls elsewhere ({}); here an extension rings its phone and then its own mailbox, so "
            "these calls go to the mailbox of {}",
            number, fmt::join(went, "; "), number));
    }
    // 0 rings for the installation's ring time, kept among the global settings.
    std::string_view ring_time = trim(row.text("ringtimer"));
    if (ring_time == "0") {
        const std::optional<RowMap> setting = context.rows.find("freepbx_settings", "keyword", "RINGTIMER");
        context.take(setting);
        // Without such a setting the ring time becomes empty, and the test below then adds no
        // note.
        ring_time = setting ? trim(setting->text("value")) : std::string_view();
    }
    // Only a plain number other than 0 and the time used here is worth a note: 15 is named, while
    // 30 is passed over.
    if (is_ascii_digits(ring_time) && ring_time != "0" && ring_time != extension_ring_seconds) {
        plan.skipped.push_back(fmt::format(
            "extension {} rang {} seconds before its calls went on; here an extension rings {} seconds", number,
            ring_time, extension_ring_seconds));
    }
}

}  // namespace quolix::moving
