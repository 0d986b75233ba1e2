#include "api/handlers.hpp"

#include "api/call_reads.hpp"
#include "api/extension_writes.hpp"
#include "api/holiday_writes.hpp"
#include "api/installation_board.hpp"
#include "api/key_reads.hpp"
#include "api/list_reads.hpp"
#include "api/menu_writes.hpp"
#include "api/number_writes.hpp"
#include "api/outbound_route_writes.hpp"
#include "api/people_writes.hpp"
#include "api/queue_agents.hpp"
#include "api/queue_writes.hpp"
#include "api/removes.hpp"
#include "api/ring_group_writes.hpp"
#include "api/schedule_person_updates.hpp"
#include "api/settings_writes.hpp"
#include "api/sound_writes.hpp"
#include "api/trunk_writes.hpp"
#include "api/voicemail_messages.hpp"

namespace quolix::api {

std::optional<ApiHandler> built_handler(std::string_view id) {
    if (auto handler = list_read_handler(id)) return handler;
    if (auto handler = key_read_handler(id)) return handler;
    if (id == "create_extension") return create_extension;
    if (id == "update_extension") return update_extension;
    if (id == "create_trunk") return create_trunk;
    if (id == "update_trunk") return update_trunk;
    if (id == "create_route") return create_route;
    if (id == "update_route") return update_route;
    if (id == "create_menu") return create_menu;
    if (id == "update_menu") return update_menu;
    if (id == "create_schedule") return create_schedule;
    if (id == "create_holiday") return create_holiday;
    if (id == "update_holiday") return update_holiday;
    if (id == "create_number") return create_number;
    if (id == "update_number") return update_number;
    if (auto handler = remove_handler(id)) return handler;
    if (id == "update_schedule") return update_schedule;
    if (id == "update_person") return update_person;
    if (id == "set_settings") return set_settings;
    if (id == "create_group") return create_group;
    if (id == "update_group") return update_group;
    if (id == "create_queue") return create_queue;
    if (id == "update_queue") return update_queue;
    if (id == "add_agent") return add_agent;
    if (id == "set_agent") return set_agent;
    if (id == "remove_agent") return remove_agent;
    if (id == "installation") return installation;
    if (id == "board") return board;
    if (id == "list_calls") return list_calls;
    if (id == "calls_csv") return calls_csv;
    if (id == "recording") return recording;
    if (id == "message_wav") return message_wav;
    if (id == "delete_message") return delete_message;
    if (id == "forward_message") return forward_message;
    if (id == "create_person") return create_person;
    if (id == "reset_password") return reset_password;
    if (id == "pair_phone") return pair_phone;
    if (id == "unpair_phone") return unpair_phone;
    if (id == "upload_sound") return upload_sound;
    if (id == "delete_sound") return delete_sound;
    return std::nullopt;
}

}  // namespace quolix::api
