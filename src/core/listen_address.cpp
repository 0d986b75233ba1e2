#include "core/listen_address.hpp"

#include "core/text.hpp"

namespace quolix {

std::optional<std::pair<std::string, std::string>> split_listen_address(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned long long number = 0;
    if (port.empty() || !parse_unsigned(port, 65'535, number) || starts_with(port, "+")) return std::nullopt;
    return std::pair(std::string(host), std::string(port));
}

}  // namespace quolix
