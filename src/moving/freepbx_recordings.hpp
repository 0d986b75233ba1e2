#pragma once
// FreePBX keeps its recorded prompts in "recordings" and plays them through announcements
// ("announcement"), each of which plays one recording and then sends the call on. Here a
// recording becomes a sound of the plan, named "quolix/{name}", and an announcement in front of
// an inbound route's destination becomes that number's greeting.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Puts one entry per row of "recordings" into the map, in row order; a later row with the same
// "id" replaces an earlier one.
void read_recording_row(RowMaps rows, RecordingLookup& recordings);

// The base names of the non-empty pieces of a "filename" split at '&'.
std::vector<std::string> collect_file_names(std::span<const std::string> pieces);

// The sound reference a recording is played by here, adding its first file to the plan's
// sounds; none for an unknown id or a recording without a file. When the recording plays
// several files and its sound is new to the plan, a note says which file comes over.
std::optional<std::string> recording_sound(const DumpContext& context, std::string_view id, Plan& plan);

// The announcement id a destination names: the text after "app-announcement-" up to the first
// comma, untrimmed; none when the destination names no announcement.
std::optional<std::string_view> announcement_id(std::string_view destination);

// The first row of "announcement" whose "announcement_id" is the id.
std::optional<RowMap> find_announcement_row(const DumpContext& context, std::string_view id);

// Takes the announcement standing at the head of an inbound route's destination: the
// destination moves on to what the announcement went on to, and its recording becomes the
// route's announcement unless the route has one already (then a note says which one plays).
void follow_announcement(const DumpContext& context, std::string& destination, std::string& announcement,
                         const RowMap& route, Plan& plan);

// The sound of the announcement a destination names ("app-announcement-{id},…"), or of the
// recording FreePBX plays by its own destination ("play-system-recording,{id},…"); none for any
// other destination or one without a recording that has a file.
std::optional<std::string> announcement_sound(const DumpContext& context, std::optional<std::string_view> destination,
                                              Plan& plan);

// The ids of the menus of "ivr_details" whose "announcement" is a recording with a file, in row
// order.
std::vector<std::string> menus_with_recordings(RowMaps menus, const RecordingLookup& recordings);

// The row's "id"; none when it has no such column.
std::optional<std::string> row_id(const RowMap& row);

}  // namespace quolix::moving
