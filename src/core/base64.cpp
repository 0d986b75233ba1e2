#include "core/base64.hpp"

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

std::uint32_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
        out += {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63], alphabet[group & 63]};
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const std::uint32_t group = byte_at(bytes, i) << 16;
        out += {alphabet[group >> 18], alphabet[(group >> 12) & 63], '=', '='};
    } else if (left == 2) {
        const std::uint32_t group = byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8;
        out += {alphabet[group >> 18], alphabet[(group >> 12) & 63], alphabet[(group >> 6) & 63], '='};
    }
    return out;
}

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

}  // namespace quolix
