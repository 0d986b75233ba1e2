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
    std::string out;
    if (long_line_ != LongLine::none) {
        const std::size_t end = piece.find('\n');
        if (long_line_ == LongLine::passed) out.append(piece.substr(0, end == std::string_view::npos ? piece.size() : end + 1));
        if (end == std::string_view::npos) return out;
        if (long_line_ == LongLine::dropped) out += '\n';
        long_line_ = LongLine::none;
        piece.remove_prefix(end + 1);
    }
    partial_.append(piece);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        out += filter_line(std::string_view(partial_).substr(start, end + 1 - start));
    }
    partial_.erase(0, start);
    if (partial_.size() > held_line_room) {
        // Its beginning tells all that matters: a long line is neither the end of COPY data nor
        // the start of one that reaches psql (the check refuses a statement that long).
        const bool restrict_line = !in_copy_ && (is_meta_command(partial_, "\\restrict") ||
                                                 is_meta_command(partial_, "\\unrestrict"));
        long_line_ = restrict_line ? LongLine::dropped : LongLine::passed;
        if (!restrict_line) out += partial_;
        partial_.clear();
    }
    return out;
}

std::string RestrictedDump::last_line() {
    std::string out;
    if (long_line_ != LongLine::none) {
        out = "\n";
    } else if (!partial_.empty()) {
        out = filter_line(partial_) + "\n";
    }
    partial_.clear();
    long_line_ = LongLine::none;
    return out;
}

std::string RestrictedDump::finish() { return last_line() + "\\unrestrict " + key_ + "\n"; }

}  // namespace quolix
