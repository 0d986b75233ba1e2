#include "backup/restricted_dump.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

bool is_meta_command(std::string_view line, std::string_view command) {
    return starts_with(line, command) && (line.size() == command.size() || line[command.size()] == ' ');
}

}  // namespace

RestrictedDump::RestrictedDump(std::string key) : key_(std::move(key)) {}

std::string RestrictedDump::opening(std::string_view sql) const {
    return "\\restrict " + key_ + "\n" + std::string(sql) + "\n";
}

std::string RestrictedDump::filter_line(std::string_view line) {
    std::string_view bare = line;
    if (ends_with(bare, "\n")) bare.remove_suffix(1);
    if (ends_with(bare, "\r")) bare.remove_suffix(1);
    if (in_copy_) {
        if (bare == "\\.") in_copy_ = false;
        return std::string(line);
    }
    // Blank, not gone: the lines after it keep their numbers for whoever is told of one.
    if (is_meta_command(bare, "\\restrict") || is_meta_command(bare, "\\unrestrict")) return "\n";
    if (starts_with(bare, "COPY ") && ends_with(bare, " FROM stdin;")) in_copy_ = true;
    return std::string(line);
}

std::string RestrictedDump::feed(std::string_view piece) {
    partial_.append(piece);
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        out += filter_line(std::string_view(partial_).substr(start, end + 1 - start));
    }
    partial_.erase(0, start);
    return out;
}

std::string RestrictedDump::last_line() {
    std::string out;
    if (!partial_.empty()) out = filter_line(partial_) + "\n";
    partial_.clear();
    return out;
}

std::string RestrictedDump::finish() { return last_line() + "\\unrestrict " + key_ + "\n"; }

}  // namespace quolix
