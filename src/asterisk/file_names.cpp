#include "asterisk/file_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quolix::asterisk {

std::optional<std::string> last_path_component(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    // Components are the pieces between "/"; empty pieces and "." name nothing of their own.
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") last = piece;
        start = end + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    return std::string(last);
}

NameParts split_file_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string describe(const std::error_code& error) { return error.message(); }

}  // namespace quolix::asterisk
