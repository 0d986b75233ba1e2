#include "manager/ami_blocks.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::manager {

Result<bool> read_blocks(AmiLineReader& reader, std::size_t line_limit, const std::function<bool(const AmiBlock&)>& judge) {
    AmiBlock block;
    for (std::size_t read = 0; read < line_limit; ++read) {
        auto line = reader.read_line();
        switch (line.kind) {
        case AmiLineReader::Kind::end_of_stream: return false;
        case AmiLineReader::Kind::timed_out:
        case AmiLineReader::Kind::failed: return Error::io(std::move(line.text));
        case AmiLineReader::Kind::line: break;
        }
        if (!trim(line.text).empty()) {
            block.push_back(std::move(line.text));
            continue;
        }
        if (judge(block)) return true;
        block.clear();
    }
    return false;
}

std::optional<std::string_view> first_line_with_prefix(const AmiBlock& block, std::string_view prefix) {
    for (const auto& line : block) {
        if (starts_with(line, prefix)) return std::string_view(line);
    }
    return std::nullopt;
}

bool block_contains(const AmiBlock& block, std::string_view text) {
    for (const auto& line : block) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

Result<AmiSocket> open_short_session(const AmiLogin& login, const AmiTimes& times) {
    auto addresses = resolve_address(login.address);
    if (!addresses) return Error::io(fmt::format("connecting to {}: {}", login.address, addresses.error().text()));
    auto socket = AmiSocket::connect_any(*addresses, std::nullopt);
    if (!socket) return Error::io(fmt::format("connecting to {}: {}", login.address, socket.error().text()));
    if (auto set = socket->set_read_timeout(times.read); !set) return set.error();
    return socket;
}

}  // namespace quolix::manager
