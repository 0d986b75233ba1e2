#include "core/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quolix {

Result<std::optional<std::string>> read_console_line() {
    std::string line;
    bool read_any = false;
    while (true) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error::io(std::strerror(errno));
        }
        if (got == 0) break;
        read_any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!read_any) return std::optional<std::string>();
    return std::optional<std::string>(std::move(line));
}

}  // namespace quolix
