#pragma once
// The SQL of an archive as psql is given it: between a "\restrict" with a key of our own and its
// "\unrestrict", so that psql refuses every meta-command in it ("\!", "\o |cmd" and the like,
// also after a statement on the same line) and runs SQL only. pg_dump writes such a pair of its
// own, which psql cannot nest: those lines are left blank where they stand outside COPY data.

#include <cstddef>
#include <string>
#include <string_view>

namespace quolix {

class RestrictedDump {
public:
    // The most of one line that waits for its end: a dump's statements are within a megabyte.
    static constexpr std::size_t held_line_room = std::size_t{1} << 20;

    // `key`: letters and digits only, unknown to whoever wrote the dump.
    explicit RestrictedDump(std::string key);

    // What psql reads first: the "\restrict" line and then `sql`.
    std::string opening(std::string_view sql) const;
    // What psql reads for the next piece of the dump: its complete lines, filtered; the
    // beginning of a line waits for the rest of it. A line longer than `held_line_room` goes on
    // as it comes instead of being held whole (one of "\restrict" or "\unrestrict" is left blank
    // all the same), so that no line of an archive, however long, is held in memory.
    std::string feed(std::string_view piece);
    // The dump's unfinished last line, filtered, with a line feed; nothing when there is none.
    std::string last_line();
    // What psql reads last: last_line() and the "\unrestrict" line.
    std::string finish();

private:
    std::string filter_line(std::string_view line);
    // The rest of a line too long to wait for, as it comes: passed on, or dropped (a restrict
    // line, whose place stays blank).
    enum class LongLine { none, passed, dropped };
    std::string key_;
    std::string partial_;
    bool in_copy_ = false;
    LongLine long_line_ = LongLine::none;
};

}  // namespace quolix
