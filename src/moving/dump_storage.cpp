/*
 * Packs numbers and texts by appending and reads texts back by position: a number goes into the
 * last chunk until that is full, a text onto one buffer with its end noted.
 */
#include "moving/dump_storage.hpp"

namespace quolix::moving {

void ChunkedNumbers::push_back(std::uint32_t number) {
    if (chunks_.empty() || chunks_.back().size() == chunk_size) {
        chunks_.emplace_back();
        // The first chunk is not reserved, so a short list never pays for 16384 numbers.
        if (chunks_.size() > 1) chunks_.back().reserve(chunk_size);
    }
    chunks_.back().push_back(number);
    ++size_;
}

void TextList::reserve(std::size_t count, std::size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
}

void TextList::push_back(std::string_view text) {
    bytes_ += text;
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void TextList::clear() {
    bytes_.clear();
    ends_.clear();
}

std::string_view TextList::operator[](std::size_t index) const {
    // After "ab" and "cde" the ends are 2 and 5, so text 1 starts at 2 and is 3 bytes long.
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(start, ends_[index] - start);
}

}  // namespace quolix::moving
