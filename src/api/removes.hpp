#pragma once
// Removing an extension, a trunk, an outbound route, a ring group, a queue, a menu, a schedule, a
// day off, an inbound number or a person through the HTTP API: the thing must be there under
// exactly the path's key, then the generic remove goes to decide with the key and the caller's
// `confirm` as given. decide asks first (422 with the screen's question), refuses while something
// still uses the thing (or to remove the only administrator), and removes.

#include <optional>
#include <string>
#include <string_view>

#include "api/answers.hpp"
#include "api/api_backend.hpp"
#include "api/documented_router.hpp"

namespace quolix::api {

// One operation of the family: the path parameter that holds the key, the word of its 404, the
// action it runs, and whether the snapshot holds a thing under exactly that key (or the 503 of a
// list that could not be read).
struct RemoveMember {
    std::string_view id;
    std::string_view parameter;
    std::string_view kind;
    std::string_view action;
    SnapshotPart part;  // the part the thing is looked up in, all that is read for it
    OrHalt<bool> (*holds)(const Snapshot& snapshot, const std::string& key);
    // The key looked up and sent, made from the path's; none: the path's key as it stands. The
    // 404 names the path's key either way.
    std::string (*key_from_path)(const std::string& path_key) = nullptr;
};

// The member of that operation id, or none.
const RemoveMember* remove_member(std::string_view id);

// The member's remove over a backend: 200 Said, 202 (removed, not live), 404, 422, or the plain-text
// 400 of a query that gives `confirm` twice, which reads nothing.
Task<web::Response> run_remove(const RemoveMember& member, const web::Request& request, ApiBackend& backend);

// The handler of delete_extension, delete_trunk, delete_route, delete_group, delete_queue,
// delete_menu, delete_schedule, delete_holiday, delete_number or delete_person; none for any
// other id.
std::optional<ApiHandler> remove_handler(std::string_view id);

}  // namespace quolix::api
