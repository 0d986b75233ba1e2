#include "actions/uploads.hpp"

#include <array>
#include <cstdint>

namespace quolix {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_base64 = 0xFF;

constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    for (auto& value : values) value = not_base64;
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}

constexpr std::array<std::uint8_t, 256> base64_values = make_values();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;

    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    const std::size_t data_length = text.size() - padding;
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (std::size_t i = 0; i < data_length; ++i) {
        std::uint8_t value = base64_values[static_cast<unsigned char>(text[i])];
        if (value == not_base64) return std::nullopt;  // also an "=" before the end
        bits = (bits << 6) | value;
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes += static_cast<char>((bits >> bit_count) & 0xFF);
        }
    }
    // The bits left over after a padded last group must be zero, so that one file has one text.
    if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
    return bytes;
}

Result<std::optional<std::string>> read_upload_argument(const Arguments& args, std::string_view name,
                                                        Language language) {
    const std::string text = args.text(name);
    if (text.empty()) return std::optional<std::string>();
    std::string_view data = text;
    if (std::size_t comma = data.rfind(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    auto bytes = decode_base64(data);
    if (!bytes) return Error::sentence(say(language, "The file did not arrive whole. Pick it again."));
    return std::optional<std::string>(std::move(*bytes));
}

}  // namespace quolix
