#pragma once
// Writing the dial plan into one growing text. fmt's format_to into a std::string through a back
// inserter resizes the string for every piece it writes, and resizing fills what it gains with
// zeros before the piece is copied over them: for the megabytes of a large office's plan that
// doubled the work of writing it. Here a piece is formatted into a buffer of this thread's, which
// keeps its room from one piece to the next, and appended to the text once.

#include <string>
#include <utility>

#include <fmt/format.h>

namespace quolix::asterisk {

inline fmt::memory_buffer& piece_buffer() {
    thread_local fmt::memory_buffer buffer;
    return buffer;
}

// Appends the formatted piece to `out`. Its arguments are the few values of a line or block,
// never a whole text: the buffer keeps the room of the largest piece for the thread's life.
template <class... Args>
void append_format(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer& buffer = piece_buffer();
    buffer.clear();
    fmt::format_to(fmt::appender(buffer), format, std::forward<Args>(args)...);
    out.append(buffer.data(), buffer.size());
}

}  // namespace quolix::asterisk
