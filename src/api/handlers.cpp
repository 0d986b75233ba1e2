#include "api/handlers.hpp"

#include "api/key_reads.hpp"
#include "api/list_reads.hpp"
#include "api/queue_agents.hpp"
#include "api/queue_writes.hpp"
#include "api/ring_group_writes.hpp"
#include "api/trunk_writes.hpp"

namespace quolix::api {

std::optional<ApiHandler> built_handler(std::string_view id) {
    if (auto handler = list_read_handler(id)) return handler;
    if (auto handler = key_read_handler(id)) return handler;
    if (id == "create_trunk") return create_trunk;
    if (id == "update_trunk") return update_trunk;
    if (id == "create_group") return create_group;
    if (id == "delete_group") return delete_group;
    if (id == "create_queue") return create_queue;
    if (id == "update_queue") return update_queue;
    if (id == "delete_queue") return delete_queue;
    if (id == "add_agent") return add_agent;
    if (id == "set_agent") return set_agent;
    if (id == "remove_agent") return remove_agent;
    return std::nullopt;
}

}  // namespace quolix::api
