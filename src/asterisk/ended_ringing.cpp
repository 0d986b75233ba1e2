#include "asterisk/ended_ringing.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/text.hpp"
#include "manager/manager_link.hpp"

namespace quolix::asterisk {

Task<void> end_ringing_of(AmiLogin login, std::string extension, manager::AmiTimes times) {
    const manager::ManagerLink link(std::move(login), times);
    auto channels = co_await link.list_channel_states();
    if (!channels) {
        print_err(fmt::format("the phone of removed extension {} may ring on: {}", extension, channels.error().text()));
        co_return;
    }
    const std::string prefix = fmt::format("PJSIP/{}-", extension);
    for (const manager::AmiChannel& channel : *channels) {
        if (!starts_with(channel.name, prefix)) continue;
        if (channel.state != channel_down && channel.state != channel_ringing) continue;
        if (Status ended = co_await link.hang_up_channel(channel.name); !ended) {
            print_err(fmt::format("the phone of removed extension {} may ring on: {}", extension, ended.error().text()));
        }
    }
}

}  // namespace quolix::asterisk
