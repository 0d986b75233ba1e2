#pragma once
// What keeps a write of the API exact about the thing it names: a create holds its thing against
// its removal until it has answered with it, and a change keeps the key its path names.

#include <optional>
#include <string>
#include <string_view>

#include "api/answers.hpp"
#include "core/keyed_holds.hpp"
#include "core/runtime.hpp"

namespace quolix::api {

// Holds the thing a create makes, named by its add action and its key as sent, from before the
// add until the create has read it back and answered: a removal of it (which decide holds too)
// waits, so the create never answers 404 for what it made, and the removal then removes it.
Task<KeyedHolds::Hold> hold_while_made(std::string_view action, std::string_view key);

// A change whose body gives its key field (`field`) another value than the key its path names
// (`stored_key`, the path's key as the thing holds it): the 422 that names both. The key is not
// changed by a change, and a body that says otherwise would be answered as changed while nothing
// of what it asked for happened. None when the body leaves the field out or says the same key.
std::optional<Halt> refuse_other_key(std::string_view path_key, std::string_view stored_key,
                                     const std::optional<std::string>& given, std::string_view field);

}  // namespace quolix::api
