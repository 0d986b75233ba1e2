#pragma once
// The Calls area: the report by mail, the choice of calls with the link that downloads them as a
// spreadsheet, their figures, and the newest of them one by one. Everything comes from the
// snapshot, which was loaded for the same form's values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "screens/sections.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One row per listed call, in its order: when, from, to, answered by, waited, duration, recording,
// state; a recorded call's row links to its audio under the public address.
std::vector<TableRow> call_rows(const std::vector<CallRow>& calls, Language language, std::string_view public_url);

// One row per queue that the matching calls went through; a row opens that queue.
std::vector<TableRow> waiting_rows(const std::vector<QueueTotalsRow>& queues, Language language);

// Appends one option per queue: its number, labelled "{number} · {label}" or the number alone.
void join_label_details(Options& options, const std::vector<QueueRecord>& queues);

// The address that downloads every call the form's values pick, as CSV: each of the four values
// percent-encoded byte by byte, so that no typed text adds or breaks a query parameter.
std::string calls_spreadsheet_link(std::string_view public_url, const FormValues& form);

// When the report goes out by itself, in words: daily, weekly or never.
std::string describe_report_times(const ReportSetup& report, Language language);

}  // namespace quolix
