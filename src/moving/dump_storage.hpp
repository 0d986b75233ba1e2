#pragma once
// Compact storage for what a dump reader keeps: texts end to end in one buffer with their end
// offsets, and long lists of 32-bit numbers kept in fixed chunks. A dump of two hundred
// megabytes can hold a value for nearly every byte, so a value costs four bytes of offset and
// its own bytes, never an object of its own; and a chunked list grows without copying itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::moving {

// Numbers appended one by one and read by position. After a first chunk that grows as a vector
// does, every chunk is allocated once at its full size: growing never holds two copies at once.
class ChunkedNumbers {
public:
    static constexpr std::size_t chunk_size = 16384;

    void push_back(std::uint32_t number);
    std::uint32_t operator[](std::size_t index) const { return chunks_[index / chunk_size][index % chunk_size]; }
    std::uint32_t back() const { return chunks_.back().back(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::vector<std::vector<std::uint32_t>> chunks_;
    std::size_t size_ = 0;
};

// Texts kept end to end in one buffer: the i-th text is the bytes between the end of the one
// before it and its own end.
class TextList {
public:
    void reserve(std::size_t count, std::size_t bytes);
    void push_back(std::string_view text);
    void clear();
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t index) const;

private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace quolix::moving
