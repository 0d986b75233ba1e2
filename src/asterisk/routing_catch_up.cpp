#include "asterisk/routing_catch_up.hpp"

#include <algorithm>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "manager/manager_link.hpp"

namespace quolix::asterisk {

Task<CatchUp> catch_up_routing_once(AppState& state, manager::AmiTimes times) {
    if (state.routing_live.load()) co_return CatchUp::live_already;
    // The ping keeps the log quiet while Asterisk is away: an apply would say so every time.
    if (!co_await manager::ManagerLink(state.ami, times).ping()) co_return CatchUp::asterisk_silent;
    if (co_await state.applier->apply_routing(state)) co_return CatchUp::failed;
    co_return CatchUp::applied;
}

Task<void> catch_up_routing(std::shared_ptr<AppState> state, CatchUpTimes times) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    std::chrono::milliseconds wait = times.every;
    while (true) {
        timer.expires_after(wait);
        co_await timer.async_wait(boost::asio::use_awaitable);
        const CatchUp looked = co_await catch_up_routing_once(*state);
        wait = looked == CatchUp::failed ? std::min(wait * 2, times.longest) : times.every;
    }
}

}  // namespace quolix::asterisk
