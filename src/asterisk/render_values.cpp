#include "asterisk/render_values.hpp"

namespace quolix::asterisk {
namespace {

void clean(std::string& text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
}

void clean(std::vector<std::string>& texts) {
    for (auto& text : texts) clean(text);
}

void clean(RoutingTables& tables) {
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
    }
    for (auto& queue : tables.queues) {
        clean(queue.number);
        clean(queue.members);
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
    if (tables.trunk) {
        clean(tables.trunk->name);
        clean(tables.trunk->outbound_caller);
    }
}

}  // namespace

std::string single_line(std::string_view text) {
    std::string out(text);
    clean(out);
    return out;
}

DialPlan single_line_plan(DialPlan plan) {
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
    return plan;
}

}  // namespace quolix::asterisk
