#include "snapshot/attention.hpp"

#include "core/text.hpp"

namespace quolix {

StatusSummary copy_watch_memory(const AppState& state) { return state.latest_summary.copy(); }

std::vector<std::string> split_addresses(std::string_view text) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos) end = text.size();
        auto piece = trim(text.substr(start, end - start));
        if (!piece.empty()) addresses.emplace_back(piece);
        start = end + 1;
    }
    return addresses;
}

}  // namespace quolix
