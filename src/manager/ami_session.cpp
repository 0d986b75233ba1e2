#include "manager/ami_session.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/text.hpp"
#include "manager/ami_blocks.hpp"
#include "manager/refused_login.hpp"

namespace quolix::manager {
namespace {

// Lines one session reads at most, blank lines included, before it gives up on the answer.
constexpr std::size_t answer_line_limit = 200;

}  // namespace

AmiLogin read_ami_login() {
    return AmiLogin{
        .address = read_env_or("QUOLIX_AMI_ADDR", default_ami_address),
        .username = read_env_or("QUOLIX_AMI_USER", default_ami_username),
        .secret = read_env_or("QUOLIX_AMI_SECRET", default_ami_secret),
    };
}

Result<AmiAnswer> send_ami_action(const AmiLogin& login, std::string_view action_id, const AmiHeaders& headers,
                                  std::string_view what, const AmiTimes& times) {
    std::string action;
    for (const auto& [name, value] : headers) {
        // A line break in a value would end the field early and let the rest pass as fields of
        // its own: refuse before anything is sent.
        if (value.find_first_of("\r\n") != std::string::npos) {
            return Error::sentence(fmt::format("{}: {} carries a line break", what, name));
        }
        action += fmt::format("{}: {}\r\n", name, value);
    }

    auto socket = open_short_session(login, times);
    if (!socket) return socket.error();
    auto conversation = fmt::format(
        "Action: Login\r\nUsername: {}\r\nSecret: {}\r\nEvents: off\r\n\r\n{}ActionID: {}\r\n\r\nAction: Logoff\r\n\r\n",
        login.username, login.secret, action, action_id);
    if (auto written = socket->write_all(conversation); !written) return written.error();

    const std::string marker = fmt::format("ActionID: {}", action_id);
    std::optional<AmiAnswer> answer;
    bool refused_login = false;
    AmiLineReader reader(*socket);
    auto stopped = read_blocks(reader, answer_line_limit, [&](const AmiBlock& block) {
        if (block_contains(block, marker)) {
            auto response = first_line_with_prefix(block, "Response:").value_or("");
            auto message = trim(first_line_with_prefix(block, "Message:").value_or(""));
            bool success = response.find("Success") != std::string_view::npos;
            answer = AmiAnswer{.success = success, .message = success ? std::string() : std::string(message)};
            return true;
        }
        if (block_contains(block, "Authentication failed")) {
            refused_login = true;
            return true;
        }
        return false;
    });
    if (!stopped) return stopped.error();
    if (answer) return *answer;
    if (refused_login) return Error::sentence(refused_login_sentence(login));
    return Error::sentence("asterisk did not answer");
}

Status run_ami_action(const AmiLogin& login, std::string_view action_id, const AmiHeaders& headers,
                      std::string_view what, const AmiTimes& times) {
    auto answer = send_ami_action(login, action_id, headers, what, times);
    if (!answer) return answer.error();
    if (answer->success) return Ok{};
    return Error::sentence(fmt::format("{}: {}", what, answer->message));
}

}  // namespace quolix::manager
