#pragma once
// The numbers of seconds the ring group and queue actions take, in one table: the actions read
// their arguments through it, and a move fits the values its plan proposes to it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/seconds_limits.hpp"

namespace quolix {

// One argument of an action that is a number of seconds: whole seconds from `least` to `most`.
// An argument that may be left empty stands for `usual` then; one that must be named does not.
struct SecondsArgument {
    std::string_view action;
    std::string_view argument;
    std::string_view label;  // what the seconds are, as a plan's note words it
    std::int32_t least;
    std::int32_t most;
    std::int32_t usual;
    bool may_be_empty;
    // What 0 stands for, when it is no number of seconds (a queue's "no limit"); empty otherwise.
    std::string_view zero_is = {};
};

inline constexpr SecondsArgument group_add_seconds{.action = "group.add",
                                                   .argument = "group_seconds",
                                                   .label = "the ringing time",
                                                   .least = 1,
                                                   .most = longest_ringing,
                                                   .usual = 30,
                                                   .may_be_empty = true};
inline constexpr SecondsArgument group_update_seconds{.action = "group.update",
                                                      .argument = "group_seconds",
                                                      .label = "the ringing time",
                                                      .least = 1,
                                                      .most = longest_ringing,
                                                      .usual = 30,
                                                      .may_be_empty = false};
// A longest wait of 0 is no limit.
inline constexpr SecondsArgument queue_add_wait{.action = "queue.add",
                                                .argument = "queue_wait",
                                                .label = "the longest wait",
                                                .least = 0,
                                                .most = longest_queue_seconds,
                                                .usual = 0,
                                                .may_be_empty = true,
                                                .zero_is = "no limit"};
inline constexpr SecondsArgument queue_update_wait{.action = "queue.update",
                                                   .argument = "queue_wait",
                                                   .label = "the longest wait",
                                                   .least = 0,
                                                   .most = longest_queue_seconds,
                                                   .usual = 0,
                                                   .may_be_empty = false,
                                                   .zero_is = "no limit"};
inline constexpr SecondsArgument queue_add_service{.action = "queue.add",
                                                   .argument = "queue_service",
                                                   .label = "the service level",
                                                   .least = 1,
                                                   .most = longest_queue_seconds,
                                                   .usual = 20,
                                                   .may_be_empty = true};
inline constexpr SecondsArgument queue_update_service{.action = "queue.update",
                                                      .argument = "queue_service",
                                                      .label = "the service level",
                                                      .least = 1,
                                                      .most = longest_queue_seconds,
                                                      .usual = 20,
                                                      .may_be_empty = true};
// Less than 10 seconds between announcements is a queue that never stops talking.
inline constexpr SecondsArgument queue_add_every{.action = "queue.add",
                                                 .argument = "queue_every",
                                                 .label = "the time between announcements",
                                                 .least = 10,
                                                 .most = longest_queue_seconds,
                                                 .usual = 60,
                                                 .may_be_empty = true};
inline constexpr SecondsArgument queue_update_every{.action = "queue.update",
                                                    .argument = "queue_every",
                                                    .label = "the time between announcements",
                                                    .least = 10,
                                                    .most = longest_queue_seconds,
                                                    .usual = 60,
                                                    .may_be_empty = true};

inline constexpr SecondsArgument seconds_arguments[] = {
    group_add_seconds,    group_update_seconds, queue_add_wait,  queue_update_wait,
    queue_add_service,    queue_update_service, queue_add_every, queue_update_every};

// The seconds the argument's text gives: `usual` for an empty text where it may be empty, else
// whole seconds (a signed 32-bit decimal number) from `least` to `most`; none for any other text.
std::optional<std::int32_t> read_seconds_argument(std::string_view text, const SecondsArgument& argument);

}  // namespace quolix
