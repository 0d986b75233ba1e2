#pragma once
// Waits on a caller in a queue as Asterisk lists it. A caller's wait counts on, so the case waits
// until it is long enough rather than for one value of it, which a slow look at the queue skips.
// And the queue's figures on the board.

#include <chrono>
#include <sstream>
#include <string>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {

// The seconds the line of `queue show` says its caller waited ("(wait: 1:05, prio: 0)"), or -1
// when the line holds no wait.
inline int listed_wait(const std::string& line) {
    const std::string marker = "(wait: ";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return -1;
    int minutes = 0;
    int seconds = 0;
    char colon = 0;
    std::istringstream wait(line.substr(at + marker.size()));
    if (!(wait >> minutes >> colon >> seconds) || colon != ':') return -1;
    return minutes * 60 + seconds;
}

// Waits until `queue show QUEUE` lists a caller on a line holding `caller` (a channel, or "1. "
// and a channel for the first in line) with a wait of at least `seconds`.
inline ::testing::AssertionResult waited_in_queue(Office& office, const std::string& queue, const std::string& caller,
                                                  int seconds, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::string shown;
    const bool waited = poll_until(
        [&] {
            shown = office.rx("queue show " + queue);
            std::istringstream lines(shown);
            for (std::string line; std::getline(lines, line);) {
                if (line.find(caller) != std::string::npos && listed_wait(line) >= seconds) return true;
            }
            return false;
        },
        limit);
    if (waited) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "queue " << queue << " never listed " << caller << " with a wait of "
                                         << seconds << " s or more within " << limit.count() << " ms; last:\n"
                                         << shown;
}

// The board's row of a queue (today's calls there, its agents now); null when it has none.
inline nlohmann::json board_row(Office& office, const std::string& queue) {
    const nlohmann::json board = office.api("/api/v1/board");
    if (!board.is_array()) return nullptr;
    for (const auto& row : board) {
        if (row.value("number", "") == queue) return row;
    }
    return nullptr;
}

}  // namespace quolix::testing::real
