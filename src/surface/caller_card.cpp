#include "surface/caller_card.hpp"

#include "core/durations.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// " · waited 42s in Sales", " · in Sales" or nothing.
std::string waited_text(const EarlierCall& call, Language language) {
    if (!call.queue) return {};
    if (call.waited_ms) {
        const std::string wait = format_duration_ms(*call.waited_ms);
        return say(language, " · waited {wait} in {queue}", {{"wait", wait}, {"queue", *call.queue}});
    }
    return say(language, " · in {queue}", {{"queue", *call.queue}});
}

std::string call_title(const EarlierCall& call, Language language) {
    std::string_view english = "{when}{waited} · nobody picked up";
    if (call.abandoned) {
        english = "{when}{waited} · gave up waiting";
    } else if (call.answered && call.answered_by) {
        english = "{when}{waited} · picked up by {endpoint}";
    } else if (call.answered) {
        english = "{when}{waited} · answered";
    }
    const std::string waited = waited_text(call, language);
    return say(language, english,
               {{"when", call.started.value_or("")}, {"waited", waited}, {"endpoint", call.answered_by.value_or("")}});
}

std::string call_line(const EarlierCall& call, Language language) {
    std::optional<std::string> figure;
    if (call.talk_ms) figure = format_duration_ms(*call.talk_ms);
    const LineState state = call.answered ? LineState{"ready", std::string(translate(language, "answered"))}
                                          : LineState{"live", std::string(translate(language, "missed"))};
    return write_line(call_title(call, language), std::nullopt, figure, state);
}

}  // namespace

ScreenAnswer render_caller_card(std::string_view number, const std::optional<std::string>& name,
                                const std::optional<std::string>& company, const std::vector<EarlierCall>& calls,
                                Language language) {
    const auto text = [language](std::string_view english) { return translate(language, english); };
    std::string body = write_section(text("Calling"));
    body += write_fact(text("Number"), number, FactValue::figures);
    if (name) {
        body += write_fact(text("Name"), *name, FactValue::words);
        if (company && !company->empty()) body += write_fact(text("Company"), *company, FactValue::words);
    } else {
        body += write_soft_note(text("Not in the phonebook."));
        body += write_field(text("Name"), "name", text("Who is this?"), "");
        body += write_action(text("Remember them"), "contact.add", std::nullopt, {{"number", std::string(number)}});
    }
    body += write_close();
    if (!calls.empty()) {
        body += write_section(text("Before this"));
        for (const EarlierCall& call : calls) body += call_line(call, language);
        body += write_close();
    }
    ScreenAnswer answer;
    answer.widgets = root_text(body);
    return answer;
}

}  // namespace quolix
