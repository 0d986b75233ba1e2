#pragma once
// The shape of a DELETE of one configured thing: the confirm query first (a second confirm is a
// 400 before anything is looked up), then the thing looked up by its key (404 when it is not
// there, nothing run), then its remove action, which removes only when confirm is "yes".

#include <memory>
#include <string>
#include <string_view>

#include "api/action_bridge.hpp"

namespace quolix::api {

struct RemoveOf {
    std::string_view action;  // the remove action, as "holiday.remove"
    std::string_view kind;    // the kind word of the 404
    // Whether the snapshot holds a thing with this key.
    bool (*exists)(const Snapshot& snapshot, const std::string& key);
};

// Runs the remove: 200 Said with the action's sentence, 202 when stored but not live, 422 with
// the refusal (also decide's question when confirm is not "yes"), 404 naming `path_key` as the
// path gave it, 400 for a query it cannot read. `key` is what is looked up and sent.
Task<web::Response> answer_remove(AppState& state, const web::Request& request, const RemoveOf& remove,
                                  std::string_view path_key, std::string key);

}  // namespace quolix::api
