#include "mail/report.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "mail/send_mail.hpp"
#include "snapshot/call_counts.hpp"
#include "snapshot/calls_csv.hpp"
#include "snapshot/mail_report.hpp"

namespace quolix {

std::string write_report_text(const TotalsRow& totals, const std::vector<AnsweredByRow>& answered_by,
                              const std::vector<QueueTotalsRow>& queues, std::string_view span, Language language) {
    std::vector<std::string> lines;
    lines.push_back(say(language, "Calls, {span}.", {{"span", span}}));
    if (totals.calls == 0) {
        lines.push_back(std::string(translate(language, "No call matches.")));
        return fmt::format("{}", fmt::join(lines, "\n"));
    }
    const auto number = [](std::int64_t n) { return std::to_string(n); };
    lines.push_back(say(language, "{calls} calls, {answered} answered, {missed} nobody picked up, {abandoned} gave up waiting.",
                        {{"calls", number(totals.calls)},
                         {"answered", number(totals.answered)},
                         {"missed", number(totals.missed)},
                         {"abandoned", number(totals.abandoned)}}));
    if (totals.longest_wait > 0) {
        lines.push_back(say(language, "Waited {average} on average, {worst} at worst.",
                            {{"average", format_duration(totals.average_wait)},
                             {"worst", format_duration(totals.longest_wait)}}));
    }
    for (const auto& who : answered_by) {
        lines.push_back(say(language, "{who} answered {count}.", {{"who", who.answered_by}, {"count", number(who.calls)}}));
    }
    for (const auto& queue : queues) {
        lines.emplace_back();
        const std::string name = queue.label.empty() ? queue.number : queue.number + " " + queue.label;
        lines.push_back(say(language, "Queue {name}:", {{"name", name}}));
        lines.push_back(say(language,
                            "{calls} calls, {answered} answered, {abandoned} gave up waiting, waited {average} on "
                            "average, {worst} at worst.",
                            {{"calls", number(queue.calls)},
                             {"answered", number(queue.answered)},
                             {"abandoned", number(queue.abandoned)},
                             {"average", format_duration(queue.average_wait)},
                             {"worst", format_duration(queue.longest_wait)}}));
    }
    lines.emplace_back();
    lines.push_back(std::string(translate(language, "Every call is in the attached file.")));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

Task<Result<std::string>> send_report(DbClient& db, CallsFilter filter, std::string span,
                                      std::vector<std::string> addresses, Language language) {
    const MailSettings settings = co_await load_mail_settings(db);
    const CountedCalls counted = co_await count_calls(db, filter);
    std::string csv = co_await write_calls_csv(db, filter);

    const std::string subject = say(language, "quolix: calls, {span}", {{"span", span}});
    const std::string body = write_report_text(counted.counts.figures.totals, counted.counts.figures.answered_by,
                                               counted.counts.queues, span, language);
    std::vector<std::string> went;
    std::vector<std::string> refused;
    for (const auto& address : addresses) {
        OutgoingMail mail{.to = address,
                          .subject = subject,
                          .body = body,
                          .attachment = MailAttachment{.name = "calls.csv", .content_type = "text/csv", .bytes = csv}};
        if (auto failure = co_await send_mail(settings, std::move(mail))) {
            print_err(fmt::format("report    {}: {}", address, *failure));
            refused.push_back(fmt::format("{}: {}", address, *failure));
        } else {
            went.push_back(address);
        }
    }
    if (went.empty() && !refused.empty()) co_return Error::sentence(fmt::format("{}", fmt::join(refused, "; ")));
    const std::string went_text = fmt::format("{}", fmt::join(went, ", "));
    if (refused.empty()) co_return went_text;
    co_return say(language, "{went}, but not {refused}",
                  {{"went", went_text}, {"refused", fmt::format("{}", fmt::join(refused, "; "))}});
}

}  // namespace quolix
