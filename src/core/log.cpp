#include "core/log.hpp"

#include <unistd.h>

#include <string>

#include "core/files.hpp"

namespace quolix {
namespace {

void write_line(int fd, std::string_view line) {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line);
    buffer.push_back('\n');
    write_all(fd, buffer);  // Nowhere left to report a failing standard stream.
}

}  // namespace

void print_out(std::string_view line) { write_line(STDOUT_FILENO, line); }
void print_err(std::string_view line) { write_line(STDERR_FILENO, line); }
bool write_out(std::string_view text) { return write_all(STDOUT_FILENO, text); }

}  // namespace quolix
