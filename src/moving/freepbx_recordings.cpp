/*
 * Turns FreePBX recordings into sounds of the plan and finds which of them a destination or a menu
 * plays. The lookup that read_recording_row fills has to be complete before the rest runs, since
 * recording_sound and menus_with_recordings judge by it whether a recording has a file.
 * Destinations are text: announcement_id cuts the id out, find_announcement_row turns it into a
 * row, and that row's recording goes through recording_sound, which adds to the plan. Rows are
 * taken from the context as they are looked up, so those that nothing plays stay untaken.
 */
#include "moving/freepbx_recordings.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "asterisk/sounds.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {


// "custom/welcome" gives "welcome"; a path without a slash comes back whole, and one that ends in
// a slash gives an empty name. The result is a view into the path.
std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string_view> announcement_id(std::string_view destination) {
    if (!starts_with(destination, announcement_prefix)) return std::nullopt;
    const std::string_view rest = destination.substr(announcement_prefix.size());
    // Without a comma, find gives npos and substr keeps the whole rest, so
    // "app-announcement-7,s,1" and "app-announcement-7" both give "7".
    return rest.substr(0, rest.find(','));
}

void read_recording_row(RowMaps rows, RecordingLookup& recordings) {
    for (const RowMap row : rows) {
        const std::vector<std::string> pieces = split(row.text("filename"), '&');
        FreePbxRecording recording{.name = std::string(row.text("displayname"))};
        // Leading empty pieces are passed over: "&custom/a&custom/b" gives the file "a" and the
        // further file "b".
        std::size_t first = 0;
        while (first < pieces.size() && pieces[first].empty()) ++first;
        if (first < pieces.size()) {
            recording.file = std::string(base_name(pieces[first]));
            recording.more_files = collect_file_names(std::span(pieces).subspan(first + 1));
        }
        // A row without a file name is entered too, with an empty file, which the lookups below
        // treat as nothing to play.
        recordings.insert_or_assign(std::string(row.text("id")), std::move(recording));
    }
}

std::vector<std::string> collect_file_names(std::span<const std::string> pieces) {
    std::vector<std::string> names;
    for (const std::string& piece : pieces) {
        // Empty pieces are dropped, but order and duplicates stay: "custom/a", "" and "b" give "a"
        // and "b".
        if (!piece.empty()) names.emplace_back(base_name(piece));
    }
    return names;
}

std::optional<std::string> recording_sound(const DumpContext& context, std::string_view id, Plan& plan) {
    // A recording something plays is carried, or noted where it has no file.
    context.take(context.rows.find("recordings", "id", id));
    auto found = context.recording_lookup.find(std::string(id));
    if (found == context.recording_lookup.end() || found->second.file.empty()) return std::nullopt;
    const FreePbxRecording& recording = found->second;
    const std::string& name = recording.name.empty() ? recording.file : recording.name;

    // The count before and after add_sound tells whether the sound is new, so a recording played
    // from several places gets its note about further files once.
    const std::size_t sounds_before = plan.sounds.size();
    add_sound(plan, name, recording.file);
    if (plan.sounds.size() > sounds_before && !recording.more_files.empty()) {
        plan.skipped.push_back(fmt::format(
            "recording {} plays several files one after another and here it is one file: {} comes over, {} does not, "
            "so whatever plays it says less than it did",
            name, recording.file, fmt::join(recording.more_files, ", ")));
    }
    // The reference is built from the same name that add_sound was given, not from the file name;
    // the two must stay in step.
    return asterisk::format_sound_ref(asterisk::make_sound_name(name));
}

std::optional<RowMap> find_announcement_row(const DumpContext& context, std::string_view id) {
    // An announcement is looked up only where something plays it: it is carried or noted there.
    std::optional<RowMap> row = context.rows.find("announcement", "announcement_id", id);
    context.take(row);
    return row;
}

void follow_announcement(const DumpContext& context, std::string& destination, std::string& announcement,
                         const RowMap& route, Plan& plan) {
    const std::optional<std::string_view> id = announcement_id(destination);
    if (!id) return;
    const std::optional<RowMap> row = find_announcement_row(context, *id);
    if (!row) return;

    std::optional<std::string> sound = recording_sound(context, row->text("recording_id"), plan);
    // The id is a view into the old destination and must not be used after this assignment. The
    // destination moves on even when the recording gives no sound. One call passes one
    // announcement, so a chain needs a call for each.
    destination = std::string(row->text("post_dest"));
    if (!sound) return;
    if (announcement.empty()) {
        announcement = std::move(*sound);
        return;
    }
    plan.skipped.push_back(fmt::format(
        "inbound route {} {} played a second announcement behind the first; a number has one greeting here, so it "
        "plays {} and goes where {} went",
        route.text("extension"), route.text("description"), announcement, *sound));
}

std::optional<std::string> announcement_sound(const DumpContext& context, std::optional<std::string_view> destination,
                                              Plan& plan) {
    if (!destination) return std::nullopt;
    // FreePBX's own destination that plays one of its recordings and hangs up.
    constexpr std::string_view system_recording = "play-system-recording,";
    if (starts_with(*destination, system_recording)) {
        // "play-system-recording,12,1" gives the recording id "12", with no announcement row in
        // between.
        const std::string_view rest = destination->substr(system_recording.size());
        return recording_sound(context, trim(rest.substr(0, rest.find(','))), plan);
    }
    const std::optional<std::string_view> id = announcement_id(*destination);
    if (!id) return std::nullopt;
    const std::optional<RowMap> row = find_announcement_row(context, *id);
    if (!row) return std::nullopt;
    const std::optional<std::string_view> recording = row->find("recording_id");
    if (!recording) return std::nullopt;
    return recording_sound(context, *recording, plan);
}

std::vector<std::string> menus_with_recordings(RowMaps menus, const RecordingLookup& recordings) {
    std::vector<std::string> ids;
    for (const RowMap row : menus) {
        const std::optional<std::string_view> announcement = row.find("announcement");
        if (!announcement) continue;
        auto found = recordings.find(std::string(*announcement));
        // Only the lookup is asked here: no row is taken and no sound is added.
        if (found == recordings.end() || found->second.file.empty()) continue;
        if (std::optional<std::string> id = row_id(row)) ids.push_back(std::move(*id));
    }
    return ids;
}

std::optional<std::string> row_id(const RowMap& row) {
    const std::optional<std::string_view> id = row.find("id");
    if (!id) return std::nullopt;
    return std::string(*id);
}

}  // namespace quolix::moving
