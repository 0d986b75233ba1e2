#include "core/key_value_lines.hpp"

#include "core/text.hpp"

namespace quolix {

std::optional<KeyValue> KeyValueLines::next() {
    while (!done_) {
        std::string_view line = rest_;
        const std::size_t feed = rest_.find('\n');
        if (feed == std::string_view::npos) {
            done_ = true;
        } else {
            line = rest_.substr(0, feed);
            rest_.remove_prefix(feed + 1);
            // A text that ends in a line feed has no empty line after it.
            done_ = rest_.empty();
            if (ends_with(line, "\r")) line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        return KeyValue{std::string(trim(line.substr(0, equals))), std::string(line.substr(equals + 1))};
    }
    return std::nullopt;
}

}  // namespace quolix
