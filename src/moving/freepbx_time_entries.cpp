/*
 * Parses one time group entry, up to five fields split at '|', into a TimeEntry and answers
 * questions about the result. read_time_entry splits and trims the fields, then hands the hours to
 * read_clock_times and the weekdays, days and months to read_time_field, which works on zero-based
 * indexes. An element that cannot be read doesn't fail the entry: it is collected in the entry's
 * unread list while the rest is kept. never, whole_days, gives_hours and dates_of then work only
 * on the parsed values.
 */
#include "moving/freepbx_time_entries.hpp"

#include <algorithm>
#include <array>

#include "core/minutes_of_day.hpp"
#include "core/text.hpp"
#include "moving/month_words.hpp"

namespace quolix::moving {
namespace {

constexpr std::array<std::string_view, 7> entry_weekday_words = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr unsigned entry_days_of_month = 31;
// 1439, the minute of 23:59, since a span names its last minute.
constexpr int entry_last_minute = 24 * 60 - 1;

// Compares untrimmed text, so callers trim the field first.
bool is_any_field(std::string_view field) { return field.empty() || field == "*"; }

// The pieces of the text between the separators, as views into it; empty pieces kept.
std::vector<std::string_view> time_pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    // The exit is inside the loop, so empty text still yields one empty piece and a trailing
    // separator yields an empty last one.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// Matches the whole word whatever its case: " Tue " gives 1, while "tuesday" gives nothing.
template <std::size_t count>
std::optional<unsigned> entry_word_index(std::string_view text, const std::array<std::string_view, count>& words) {
    const std::string lower = to_lower_ascii(trim(text));
    const auto found = std::find(words.begin(), words.end(), lower);
    if (found == words.end()) return std::nullopt;
    return static_cast<unsigned>(found - words.begin());
}

// A day of the month as Asterisk reads it, one or two digits (a "+" in front taking one's place),
// as its index 0 to 30.
std::optional<unsigned> entry_day_index(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    // Checking length and digits first means stoi can neither throw nor overflow.
    if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned day = static_cast<unsigned>(std::stoi(std::string(text)));
    if (day < 1 || day > entry_days_of_month) return std::nullopt;
    return day - 1;
}

// A field of values numbered 0 to count - 1: "*" or empty for all of them in order, else the
// values and ranges joined by '&' in the order written, each value once, a range whose end comes
// before its start running over the end. Elements that are no value go to `unread`.
template <typename IndexOf>
std::vector<unsigned> read_time_field(std::string_view field, unsigned count, IndexOf index_of,
                                 std::vector<std::string_view>& unread, bool* wrapped = nullptr) {
    std::vector<unsigned> values;
    const auto add = [&values](unsigned value) {
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    };
    // Only a field that is "*" as a whole means everything; in "mon&*" the "*" goes to `unread`.
    if (is_any_field(field)) {
        for (unsigned value = 0; value < count; ++value) values.push_back(value);
        return values;
    }
    for (std::string_view element : time_pieces(field, '&')) {
        const std::size_t dash = element.find('-');
        const std::optional<unsigned> first = index_of(element.substr(0, dash));
        const std::optional<unsigned> last = dash == std::string_view::npos ? first : index_of(element.substr(dash + 1));
        if (!first || !last) {
            unread.push_back(trim(element));
            continue;
        }
        if (*last < *first && wrapped) *wrapped = true;
        // The test comes after the add, so a single value is added once and a range may wrap:
        // "fri-mon" over 7 gives 4, 5, 6, 0. It ends only because index_of returns values below
        // count.
        for (unsigned value = *first;; value = (value + 1) % count) {
            add(value);
            if (value == *last) break;
        }
    }
    return values;
}

// A lone time becomes a span with equal ends, marked single. A span whose start is later than its
// end is kept as written.
std::vector<TimeSpan> read_clock_times(std::string_view field, std::vector<std::string_view>& unread) {
    std::vector<TimeSpan> spans;
    for (std::string_view element : time_pieces(field, '&')) {
        element = trim(element);
        const std::size_t dash = element.find('-');
        const std::string_view from = trim(element.substr(0, dash));
        const std::string_view to = dash == std::string_view::npos ? from : trim(element.substr(dash + 1));
        const std::optional<int> from_minute = minutes_of_day(from);
        const std::optional<int> to_minute = minutes_of_day(to);
        if (!from_minute || !to_minute) {
            unread.push_back(element);
            continue;
        }
        spans.push_back({.from = from,
                         .to = to,
                         .from_minute = *from_minute,
                         .to_minute = *to_minute,
                         .single = dash == std::string_view::npos});
    }
    return spans;
}

}  // namespace

// One empty dimension is enough to rule the entry out, as when each weekday element was
// unreadable.
bool TimeEntry::never() const {
    return (!all_day && spans.empty()) || weekdays == 0 || days.empty() || months.empty();
}

bool TimeEntry::whole_days() const {
    return all_day || std::any_of(spans.begin(), spans.end(), [](const TimeSpan& span) {
               return !span.single && span.from_minute == 0 && span.to_minute == entry_last_minute;
           });
}

// Dated entries count only when they have clock times and leave the day or the month open:
// "09:00-17:00|mon-fri|1-7|*" gives hours, "09:00-12:00|*|24|dec" does not.
bool gives_hours(const TimeEntry& entry) {
    if (entry.never()) return false;
    if (entry.undated()) return true;
    return !entry.all_day && (entry.any_day || entry.any_month);
}

// Pairs each month with each day, in the order written, and drops days the month lacks: days 30
// and 31 with "feb" give an empty list.
std::vector<DayOfYear> dates_of(const TimeEntry& entry) {
    // February counted with 29 days, so that a day off on the 29th comes along.
    constexpr std::array<unsigned, 12> month_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<DayOfYear> dates;
    for (unsigned month : entry.months) {
        for (unsigned day : entry.days) {
            if (day <= month_days[month - 1]) dates.push_back({.day = day, .month = month});
        }
    }
    return dates;
}

// Sets one bit per day with Monday lowest, so "mon-fri" gives 31 and "*" or empty gives 127.
// Without an `unread` list, unreadable elements are dropped silently.
Weekdays read_weekday_field(std::string_view text, std::vector<std::string_view>* unread) {
    std::vector<std::string_view> ignored;
    Weekdays days = 0;
    for (unsigned day : read_time_field(trim(text), 7, [](std::string_view word) { return entry_word_index(word, entry_weekday_words); },
                                   unread ? *unread : ignored)) {
        days |= static_cast<Weekdays>(1u << day);
    }
    return days;
}

// More than five fields gives nothing; missing ones up to the fourth are filled with "*", so
// "09:00-17:00" alone applies on all days. The unread elements are views into `text`, which must
// outlive their use.
std::optional<TimeEntry> read_time_entry(std::string_view text) {
    std::vector<std::string_view> fields = time_pieces(text, '|');
    if (fields.size() > 5) return std::nullopt;
    for (std::string_view& field : fields) field = trim(field);
    while (fields.size() < 4) fields.push_back("*");

    TimeEntry entry;
    if (!is_any_field(fields[0])) {
        entry.all_day = false;
        entry.spans = read_clock_times(fields[0], entry.unread);
    }
    entry.weekdays_text = fields[1];
    entry.weekdays = read_weekday_field(fields[1], &entry.unread);
    entry.days_text = fields[2];
    entry.any_day = is_any_field(fields[2]);
    // The flag is set when a day range wraps, such as "28-3", which reads as 28 to 31 and then 1
    // to 3.
    for (unsigned day : read_time_field(fields[2], entry_days_of_month, entry_day_index, entry.unread, &entry.days_over_month_end)) {
        // Days and months are stored counting from 1, unlike the indexes; dates_of relies on this
        // when it looks up a month's length.
        entry.days.push_back(day + 1);
    }
    entry.months_text = fields[3];
    entry.any_month = is_any_field(fields[3]);
    for (unsigned month :
         read_time_field(fields[3], 12, [](std::string_view word) { return entry_word_index(word, month_words); }, entry.unread)) {
        entry.months.push_back(month + 1);
    }
    if (fields.size() == 5) entry.zone = fields[4];
    return entry;
}

}  // namespace quolix::moving
