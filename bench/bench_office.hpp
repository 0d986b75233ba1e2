#pragma once
// An office made as an administrator's plugin makes one: every extension, person, trunk, route,
// schedule, number, ring group, queue, menu, day off and phone-book entry is an action pressed
// through POST /api/plugin/action on a served door. What no action makes (phones that registered,
// paired apps, waiting call-backs, the call records) is written by SQL afterwards.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quolix::bench {

using Arguments = std::map<std::string, std::string>;
using Press = std::pair<std::string, Arguments>;

// Presses every action of `presses` in turn on one keep-alive connection; a refusal or an answer
// that is not 200 ends the run with what was said.
inline void press_all(std::uint16_t port, const std::string& token, const std::vector<Press>& presses,
                      std::size_t from, std::size_t step) {
    namespace http = boost::beast::http;
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::beast::flat_buffer buffer;
    for (std::size_t i = from; i < presses.size(); i += step) {
        const auto& [action, arguments] = presses[i];
        http::request<http::string_body> request{http::verb::post, "/api/plugin/action", 11};
        request.set(http::field::host, "bench");
        request.set(http::field::authorization, fmt::format("Bearer {}", token));
        request.set(http::field::content_type, "application/json");
        request.body() = nlohmann::json({{"action", action}, {"arguments", arguments}}).dump();
        request.keep_alive(true);
        request.prepare_payload();
        http::write(socket, request);
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(socket, buffer, parser);
        const nlohmann::json answer = nlohmann::json::parse(parser.get().body(), nullptr, false);
        if (parser.get().result_int() != 200 || !answer.is_object() || answer.value("refused", false)) {
            throw std::runtime_error(fmt::format("{} {} was answered {}: {}", action, nlohmann::json(arguments).dump(),
                                                 parser.get().result_int(), parser.get().body()));
        }
    }
}

// Presses the actions of one step on `connections` connections side by side: the actions of a
// step do not depend on each other, only on the steps before.
inline void press_step(std::uint16_t port, const std::string& token, const std::vector<Press>& presses,
                       std::size_t connections) {
    std::vector<std::thread> pressing;
    std::vector<std::exception_ptr> failures(connections);
    for (std::size_t c = 0; c < connections; ++c) {
        pressing.emplace_back([&, c] {
            try {
                press_all(port, token, presses, c, connections);
            } catch (...) {
                failures[c] = std::current_exception();
            }
        });
    }
    for (auto& thread : pressing) thread.join();
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// The steps that make an office `n` times the small one (300 extensions, 30 people, 2 trunks,
// 3 routes, 3 schedules, 60 numbers, 15 ring groups of 8, 30 queues of 10 agents, 6 menus of 5
// keys, 12 days off, 150 phone-book entries). Extensions are 10001 and on.
inline std::vector<std::vector<Press>> office_steps(int n) {
    auto extension = [n](int i) { return std::to_string(10000 + (i % (300 * n)) + 1); };
    std::vector<std::vector<Press>> steps(4);
    for (int i = 1; i <= 300 * n; ++i) {
        steps[0].push_back({"endpoint.add", {{"extension", std::to_string(10000 + i)},
                                             {"display_name", fmt::format("Extension {}", i)},
                                             {"secret", fmt::format("Secret-{}-of-the-bench", i)}}});
    }
    steps[0].push_back({"trunk.add", {{"trunk_name", "main"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "u"},
                                      {"trunk_secret", "s"}}});
    steps[0].push_back({"trunk.add", {{"trunk_name", "spare"}, {"trunk_host", "h"}, {"trunk_user", "u"},
                                      {"trunk_secret", "s"}}});
    for (int i = 1; i <= 3 * n; ++i) {
        steps[0].push_back({"schedule.add", {{"schedule_name", fmt::format("Schedule {}", i)}, {"hours_from", "08:00"},
                                             {"hours_to", "17:00"}, {"hours_days", "mon-fri"},
                                             {"closed_announcement", "vm-goodbye"}}});
    }
    for (int i = 1; i <= 12; ++i) {
        steps[0].push_back({"holiday.add", {{"holiday_name", fmt::format("Holiday {}", i)},
                                            {"holiday_day", std::to_string(i)}, {"holiday_month", "dec"}}});
    }
    for (int i = 1; i <= 150 * n; ++i) {
        steps[0].push_back({"contact.add", {{"number", fmt::format("0301{:06}", i)}, {"name", fmt::format("Contact {}", i)}}});
    }
    // Extensions in place: what refers to them.
    for (int i = 1; i <= 300 * n; ++i) {
        if (i % 7 != 0 && i % 5 != 0) continue;
        steps[1].push_back({"endpoint.update", {{"key", std::to_string(10000 + i)},
                                                {"display_name", fmt::format("Extension {}", i)},
                                                {"recording", i % 7 == 0 ? "all" : ""},
                                                {"endpoint_caller", i % 5 == 0 ? fmt::format("0301234{}", i) : ""}}});
    }
    for (int u = 1; u <= 30 * n; ++u) {
        steps[1].push_back({"user.add", {{"username", fmt::format("user{}", u)}, {"user_admin", u == 1 ? "yes" : "no"},
                                         {"user_extension", std::to_string(10000 + u)}}});
    }
    steps[1].push_back({"outbound.add", {{"route_pattern", "_11[02]"}, {"route_trunk", "main"}, {"route_position", "1"}}});
    steps[1].push_back({"outbound.add", {{"route_pattern", "_0X."}, {"route_trunk", "main"}, {"route_position", "10"}}});
    steps[1].push_back({"outbound.add", {{"route_pattern", "_00X."}, {"route_trunk", "spare"}, {"route_position", "20"}}});
    for (int i = 1; i <= 60 * n; ++i) {
        steps[1].push_back({"inbound.add", {{"inbound_did", fmt::format("0301{:05}", i)},
                                            {"inbound_target", std::to_string(10000 + i)}, {"inbound_new", "yes"}}});
    }
    for (int g = 1; g <= 15 * n; ++g) {
        steps[1].push_back({"group.add", {{"group_number", std::to_string(60000 + g)}}});
    }
    for (int q = 1; q <= 30 * n; ++q) {
        steps[1].push_back({"queue.add", {{"queue_number", std::to_string(70000 + q)},
                                          {"queue_label", fmt::format("Queue {}", q)}}});
    }
    // Groups and queues in place: their members, and the menus that send callers to the queues.
    for (int g = 1; g <= 15 * n; ++g) {
        for (int m = 0; m < 8; ++m) {
            steps[2].push_back({"group.member", {{"member_group", std::to_string(60000 + g)},
                                                 {"member_extension", extension(g * 10 + m)}, {"member_on", "yes"}}});
        }
    }
    for (int q = 1; q <= 30 * n; ++q) {
        for (int m = 0; m < 10; ++m) {
            steps[2].push_back({"queue.member", {{"agent_queue", std::to_string(70000 + q)},
                                                 {"agent_extension", extension(q * 10 + m)}, {"agent_on", "yes"}}});
        }
    }
    for (int i = 1; i <= 6 * n; ++i) {
        steps[2].push_back({"menu.add", {{"menu_number", std::to_string(80000 + i)},
                                         {"menu_label", fmt::format("Menu {}", i)}, {"menu_announcement", "vm-goodbye"}}});
    }
    for (int i = 1; i <= 6 * n; ++i) {
        for (int d = 1; d <= 5; ++d) {
            steps[3].push_back({"menu.choice", {{"choice_menu", std::to_string(80000 + i)},
                                                {"choice_digit", std::to_string(d)},
                                                {"choice_target", std::to_string(70000 + i)}}});
        }
    }
    return steps;
}

}  // namespace quolix::bench
