#pragma once
// The report mail: the figures of the calls of one filter as plain sentences, every one of those
// calls attached as calls.csv, mailed to each address of a list one after the other.

#include <cstdint>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/durations.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "snapshot/call_filter.hpp"
#include "snapshot/call_rows.hpp"

namespace quolix {

// The mail's text: the span, the totals, the waits when there were any, who answered how many,
// each queue's figures and the pointer to the attachment; lines joined by line feeds.
std::string write_report_text(const TotalsRow& totals, const std::vector<AnsweredByRow>& answered_by,
                              const std::vector<QueueTotalsRow>& queues, std::string_view span, Language language);

// Mails the report to each address in turn. The answer names the addresses it went to (and those
// refused, "{went}, but not {refused}"); the refusal, when nothing went, joins the refusals with
// "; ". Each refused address also gives a "report    {}: {}" line on standard error.
Task<Result<std::string>> send_report(DbClient& db, CallsFilter filter, std::string span,
                                      std::vector<std::string> addresses, Language language);

}  // namespace quolix
