#include "api/installation_board.hpp"

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/health.hpp"
#include "core/command_line.hpp"

namespace quolix::api {

Task<web::Response> installation(std::shared_ptr<AppState> state, web::Request&) {
    const Counts counts = counts_from_snapshot(co_await read_snapshot(*state));
    const Installation value{
        .version = std::string(version_text),
        .sip_domain = state->current_sip_domain(),
        .public_url = state->public_url,
        .asterisk = asterisk_on_the_line(*state),
        .counts = counts,
    };
    co_return answer_value(to_json(value));
}

Task<web::Response> board(std::shared_ptr<AppState> state, web::Request&) {
    co_return answer_value(to_json(board_from_snapshot(co_await read_snapshot(*state))));
}

}  // namespace quolix::api
