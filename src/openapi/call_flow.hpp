#pragma once
// The schemas of where calls go: ring groups, queues with their agents, menus, schedules, days off
// and sounds, each as a read answers it and (but for sounds) as the body that makes or changes it.

#include "openapi/schema.hpp"

namespace quolix::openapi {

Json describe_group();
Json describe_group_body();

Json describe_queue();
Json describe_queue_body();
Json describe_agent();
// Appends ("Agent", its schema); called right after every registration of Queue, whose `agents`
// refer to it.
void refer_to_agent(Components& components);

Json describe_menu();
Json describe_menu_body();

Json describe_schedule();
Json describe_schedule_body();

Json describe_holiday();
Json describe_holiday_body();

Json describe_sound();

}  // namespace quolix::openapi
