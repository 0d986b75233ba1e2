#include "api/handlers.hpp"

#include "api/holiday_writes.hpp"
#include "api/key_reads.hpp"
#include "api/list_reads.hpp"
#include "api/menu_writes.hpp"
#include "api/number_writes.hpp"
#include "api/trunk_writes.hpp"

namespace quolix::api {

std::optional<ApiHandler> built_handler(std::string_view id) {
    if (auto handler = list_read_handler(id)) return handler;
    if (auto handler = key_read_handler(id)) return handler;
    if (id == "create_trunk") return create_trunk;
    if (id == "update_trunk") return update_trunk;
    if (id == "create_menu") return create_menu;
    if (id == "create_schedule") return create_schedule;
    if (id == "create_holiday") return create_holiday;
    if (id == "update_holiday") return update_holiday;
    if (id == "delete_holiday") return delete_holiday;
    if (id == "create_number") return create_number;
    if (id == "delete_number") return delete_number;
    return std::nullopt;
}

}  // namespace quolix::api
