#include "web/static_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "core/text.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array content_types{
    ContentType{"html", "text/html; charset=utf-8"},
    ContentType{"htm", "text/html; charset=utf-8"},
    ContentType{"js", "text/javascript; charset=utf-8"},
    ContentType{"mjs", "text/javascript; charset=utf-8"},
    ContentType{"css", "text/css; charset=utf-8"},
    ContentType{"json", "application/json"},
    ContentType{"map", "application/json"},
    ContentType{"svg", "image/svg+xml"},
    ContentType{"png", "image/png"},
    ContentType{"jpg", "image/jpeg"},
    ContentType{"jpeg", "image/jpeg"},
    ContentType{"ico", "image/x-icon"},
    ContentType{"woff2", "font/woff2"},
    ContentType{"wasm", "application/wasm"},
    ContentType{"txt", "text/plain; charset=utf-8"},
};

// True when `path` is `root` or lies inside it; both are canonical.
bool lies_within(const fs::path& path, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// The canonical file the segments name inside `root`, or nothing.
std::optional<fs::path> find_file(const fs::path& root, const std::vector<std::string>& segments) {
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error) return std::nullopt;

    fs::path wanted = base;
    for (const std::string& segment : segments) {
        if (segment.empty()) continue;
        // "." and ".." would climb; a decoded slash, a backslash or a zero byte would name another path.
        constexpr std::string_view not_in_a_name("/\\\0", 3);
        if (segment == "." || segment == ".." || segment.find_first_of(not_in_a_name) != std::string::npos)
            return std::nullopt;
        wanted /= segment;
    }
    fs::path found = fs::canonical(wanted, error);
    if (error || !lies_within(found, base)) return std::nullopt;
    if (fs::is_directory(found, error)) {
        found = fs::canonical(found / "index.html", error);
        if (error || !lies_within(found, base)) return std::nullopt;
    }
    if (!fs::is_regular_file(found, error)) return std::nullopt;
    return found;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string content_type_for(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && file_name.find('/', dot) == std::string_view::npos) {
        const std::string extension = to_lower_ascii(file_name.substr(dot + 1));
        for (const ContentType& known : content_types)
            if (known.extension == extension) return std::string(known.type);
    }
    return "application/octet-stream";
}

Handler serve_directory(fs::path root) {
    return [root = std::move(root)](Request& request) -> Task<Response> {
        if (request.method() != "GET" && request.method() != "HEAD")
            co_return Response::empty(405).with_header("allow", "GET, HEAD");
        // Named rather than written inside the co_await: GCC 12 frees a lambda temporary of a
        // co_await expression twice.
        auto load = [root, segments = request.segments()]() -> std::optional<std::pair<std::string, std::string>> {
            const std::optional<fs::path> path = find_file(root, segments);
            if (!path) return std::nullopt;
            std::optional<std::string> bytes = read_file(*path);
            if (!bytes) return std::nullopt;
            return std::pair(content_type_for(path->filename().string()), std::move(*bytes));
        };
        std::optional<std::pair<std::string, std::string>> file = co_await run_blocking(std::move(load));
        if (!file) co_return Response::empty(404);
        co_return Response::bytes(200, std::move(file->first), std::move(file->second));
    };
}

}  // namespace quolix::web
