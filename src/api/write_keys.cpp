#include "api/write_keys.hpp"

#include <fmt/format.h>

namespace quolix::api {

Task<KeyedHolds::Hold> hold_while_made(std::string_view action, std::string_view key) {
    co_return co_await things_in_making().hold(thing_in_making(action, key));
}

std::optional<Halt> refuse_other_key(std::string_view path_key, std::string_view stored_key,
                                     const std::optional<std::string>& given, std::string_view field) {
    if (!given || *given == stored_key) return std::nullopt;
    return Halt{.status = 422,
                .sentence = fmt::format("The path names {}, and the body's {} is {}: a change keeps the {} its path "
                                        "names, so nothing was changed.",
                                        path_key, field, *given, field)};
}

}  // namespace quolix::api
