#include "asterisk/render_values.hpp"

#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

// One change applied to every text of a plan.
using TextChange = std::string (*)(std::string_view);

struct PlanTexts {
    TextChange change;

    void clean(std::string& text) const { text = change(text); }

    void clean(std::vector<std::string>& texts) const {
        for (auto& text : texts) clean(text);
    }

    void clean(RoutingTables& tables) const;
    void clean(DialPlan& plan) const;
};

void PlanTexts::clean(RoutingTables& tables) const {
    for (auto& number : tables.inbound) {
        clean(number.did);
        clean(number.target);
        clean(number.announcement);
        clean(number.schedule);
    }
    for (auto& schedule : tables.schedules) {
        clean(schedule.name);
        clean(schedule.hours);
        clean(schedule.closed_announcement);
        clean(schedule.closed_target);
    }
    for (auto& group : tables.groups) {
        clean(group.number);
        clean(group.members);
        clean(group.unanswered);
    }
    for (auto& queue : tables.queues) {
        clean(queue.number);
        clean(queue.members);
        clean(queue.unanswered);
    }
    for (auto& menu : tables.menus) {
        clean(menu.number);
        clean(menu.announcement);
        for (auto& choice : menu.choices) {
            clean(choice.digit);
            clean(choice.target);
        }
        clean(menu.timeout_target);
        clean(menu.invalid_target);
    }
    for (auto& route : tables.routes) {
        clean(route.pattern);
        clean(route.trunk_name);
        clean(route.fallback_trunks);
        clean(route.caller_id);
        clean(route.prepend);
        clean(route.note);
    }
    clean(tables.stranded_routes);
    if (tables.trunk) {
        clean(tables.trunk->name);
        clean(tables.trunk->outbound_caller);
    }
}

void PlanTexts::clean(DialPlan& plan) const {
    clean(plan.dialplan_url);
    clean(plan.dialplan_secret);
    clean(plan.asterisk_db.host);
    clean(plan.asterisk_db.dbname);
    clean(plan.asterisk_db.user);
    clean(plan.asterisk_db.password);
    clean(plan.inbound_target);
    clean(plan.tables);
    clean(plan.ami_secret);
    clean(plan.ami_bind);
    clean(plan.record_calls);
    for (auto& wish : plan.recorded) {
        clean(wish.number);
        clean(wish.record_calls);
    }
    for (auto& caller : plan.outbound_callers) {
        clean(caller.extension);
        clean(caller.outbound_caller);
    }
    for (auto& trunk : plan.trunk_callers) {
        clean(trunk.name);
        clean(trunk.outbound_caller);
    }
    clean(plan.callback_announcement);
    for (auto& holiday : plan.holidays) {
        clean(holiday.name);
        clean(holiday.spec);
        clean(holiday.announcement);
    }
    clean(plan.voicemail);
    for (auto& endpoint : plan.endpoints) {
        clean(endpoint.extension);
        clean(endpoint.display_name);
    }
    clean(plan.external_address);
    clean(plan.local_nets);
}

}  // namespace

std::string single_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

DialPlan single_line_plan(DialPlan plan) {
    PlanTexts{single_line}.clean(plan);
    return plan;
}

std::string conf_value(std::string_view text) { return replace_all(std::string(text), ";", "\\;"); }

std::string dialplan_value(std::string_view text) {
    return replace_all(replace_all(conf_value(text), "${", "$\\{"), "$[", "$\\[");
}

DialPlan dialplan_values_plan(DialPlan plan) {
    PlanTexts{dialplan_value}.clean(plan);
    return plan;
}

std::string mailbox_name(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        if (c == ',' || c == '|') c = ' ';
    }
    return conf_value(collapse_whitespace(name));
}

}  // namespace quolix::asterisk
