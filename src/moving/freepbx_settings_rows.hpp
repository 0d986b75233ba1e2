#pragma once
// Several FreePBX tables ("sip", "pjsip", "queues_details") keep settings as rows of "id" (the
// device, trunk or queue), "keyword" and "data". These read one setting, pick a queue's member
// rows, and gather the numbers FreePBX already uses.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"

namespace quolix::moving {

// The first row of the table whose "id" and "keyword" are exactly these (case counts; a row
// lacking either column never matches).
std::optional<RowMap> find_keyword_row(const DumpContext& context, std::string_view table, std::string_view id,
                                       std::string_view keyword);

// That row's "data"; the empty text when there is no such row or it has no "data".
std::string keyword_value(const DumpContext& context, std::string_view table, std::string_view id,
                          std::string_view keyword);

// True for a "queues_details" row of that queue whose keyword is exactly "member".
bool is_queue_member_row(std::string_view queue_id, const RowMap& row);

// Adds the "extension" of every row of "users", the "grpnum" of every row of "ringgroups" and
// the "extension" of every row of "queues_config" to the set, as they stand.
void collect_numbers_in_use(RowMaps users, RowMaps ring_groups, RowMaps queues, std::set<std::string, std::less<>>& numbers);

}  // namespace quolix::moving
