#pragma once
// WAV files written byte by byte for the sound tests, so that a test can build exactly the
// header it means (a lying size, floating point, an odd rate), and a reader of the files the
// server wrote that does not share its code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::asterisk::test_wav {

struct WavLayout {
    std::uint16_t format = 1;  // 1 integer PCM, 3 floating point, 6 A-law
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::string data;                       // the sample bytes as they stand in the file
    std::optional<std::uint32_t> promised;  // a data size in the header other than the real one
};

inline void put_16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void put_32(std::string& out, std::uint32_t value) {
    put_16(out, value & 0xFFFF);
    put_16(out, value >> 16);
}

inline std::string make_wav(const WavLayout& layout) {
    std::uint32_t block = static_cast<std::uint32_t>(layout.channels) * ((layout.bits + 7u) / 8u);
    std::string fmt_chunk;
    put_16(fmt_chunk, layout.format);
    put_16(fmt_chunk, layout.channels);
    put_32(fmt_chunk, layout.rate);
    put_32(fmt_chunk, layout.rate * block);
    put_16(fmt_chunk, block);
    put_16(fmt_chunk, layout.bits);
    std::uint32_t data_size = layout.promised.value_or(static_cast<std::uint32_t>(layout.data.size()));
    std::string out = "RIFF";
    put_32(out, static_cast<std::uint32_t>(4 + 8 + fmt_chunk.size() + 8 + data_size));
    out += "WAVEfmt ";
    put_32(out, static_cast<std::uint32_t>(fmt_chunk.size()));
    out += fmt_chunk;
    out += "data";
    put_32(out, data_size);
    out += layout.data;
    return out;
}

inline std::string pcm16(const std::vector<int>& samples) {
    std::string out;
    for (int sample : samples) put_16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample)));
    return out;
}

struct ReadWav {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<int> samples;  // 16-bit samples only
};

inline std::uint32_t get_32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

inline std::uint16_t get_16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Walks the chunks of a RIFF WAVE file; nothing when it is not one.
inline std::optional<ReadWav> read_wav(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
    ReadWav wav;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string_view id = bytes.substr(at, 4);
        std::uint32_t size = get_32(bytes, at + 4);
        std::size_t body = at + 8;
        if (body + size > bytes.size()) return std::nullopt;
        if (id == "fmt ") {
            wav.format = get_16(bytes, body);
            wav.channels = get_16(bytes, body + 2);
            wav.rate = get_32(bytes, body + 4);
            wav.bits = get_16(bytes, body + 14);
        } else if (id == "data" && wav.bits == 16) {
            for (std::size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<std::int16_t>(get_16(bytes, body + i)));
        }
        at = body + size + (size & 1);
    }
    return wav;
}

}  // namespace quolix::asterisk::test_wav
