#include "core/ami_message.hpp"

#include "core/text.hpp"

namespace quolix {

AmiMessage parse_ami_message(std::string_view text) {
    AmiMessage message;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = to_lower_ascii(trim(line.substr(0, colon)));
        message.insert_or_assign(std::move(name), std::string(trim(line.substr(colon + 1))));
    }
    return message;
}

const std::string& get_ami_field(const AmiMessage& message, std::string_view name) {
    static const std::string empty;
    auto found = message.find(std::string(name));
    return found == message.end() ? empty : found->second;
}

const std::string& get_ami_event(const AmiMessage& message) { return get_ami_field(message, "event"); }

std::optional<std::string> channel_endpoint(std::string_view channel) {
    std::size_t slash = channel.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view rest = channel.substr(slash + 1);
    std::size_t dash = rest.rfind('-');
    if (dash != std::string_view::npos) rest = rest.substr(0, dash);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

}  // namespace quolix
