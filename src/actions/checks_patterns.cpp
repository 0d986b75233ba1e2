/*
 * Decides when two dial pattern texts mean the same to Asterisk, and refuses texts it would
 * misread. The centre is pattern_key, which writes each place after the underscore as a sorted set
 * of characters, so that equal keys mean equal patterns. The form check needs only to know that a
 * key exists, while the catch-all tests and the search among stored patterns compare keys. The
 * inbound and outbound checks run the form check first and then add a refusal of their own.
 */
#include "actions/checks_patterns.hpp"

#include <algorithm>
#include <bitset>

#include <fmt/format.h>

#include "asterisk/dial_patterns.hpp"

namespace quolix {
namespace {

constexpr std::string_view dash_sentence =
    "{pattern} is {plain} to Asterisk, which ignores a dash outside brackets. Write {plain}.";
constexpr std::string_view bracket_sentence =
    "{pattern} has a block in brackets that Asterisk cannot read: a block comes after the underscore that starts a "
    "pattern and holds digits and ranges such as [1-5] between [ and ].";
constexpr std::string_view every_number_sentence =
    "{did} takes every number from outside, which is what Any other number does: leave the number empty for that.";
constexpr std::string_view feature_code_sentence =
    "{pattern} takes {code}, which the phones here dial for their mailbox or to step out of the queues, so this "
    "route could never carry it.";

// The patterns that take every number dialled, and for numbers arriving from outside also every
// number in the international form.
constexpr std::array<std::string_view, 4> catch_all_patterns = {"_.", "_!", "_X.", "_X!"};
// Kept out of the list above because is_catch_all_pattern does not count these; only
// check_inbound_did looks at both lists.
constexpr std::array<std::string_view, 2> plus_catch_all_patterns = {"_+X.", "_+X!"};

// The keys of one table are read under a transaction lock of that table's own, so of two keys
// that are one pattern added at once the second sees the first. The two-number form keeps these
// locks apart from the guards' one-number keys.
constexpr const char* lock_keys_sql = "SELECT pg_advisory_xact_lock(hashtext($1), 0)";
constexpr const char* stored_keys_template = "SELECT {} FROM {}";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The dash is missing because read_block handles it as the range sign, so a block that starts with
// a dash is refused. The letters X, Z and N have no special meaning in a block and are refused
// too.
bool is_block_character(char c) { return is_digit(c) || c == '+' || c == '*' || c == '#'; }

using Places = std::bitset<256>;

Places range_of(char from, char to) {
    Places places;
    // The counter is an int because an unsigned char could never pass 255 and the loop would not
    // end for that value.
    for (int c = static_cast<unsigned char>(from); c <= static_cast<unsigned char>(to); ++c) places.set(c);
    return places;
}

// Walking the set in character order drops repeats and the order of typing: [21], [1-2] and [121]
// all come out as [12].
std::string written(const Places& places) {
    std::string out = "[";
    for (int c = 0; c < 256; ++c) {
        if (places.test(c)) out += static_cast<char>(c);
    }
    return out + "]";
}

// The set of one bracket block's inside; none when it is empty or holds a broken range.
std::optional<Places> read_block(std::string_view inside) {
    if (inside.empty()) return std::nullopt;
    Places places;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        char c = inside[i];
        if (!is_block_character(c)) return std::nullopt;
        if (i + 1 < inside.size() && inside[i + 1] == '-') {
            // Refuses a range with no end ("5-"), with an end that is no block character ("1-X")
            // or that runs backwards ("5-1").
            if (i + 2 >= inside.size() || !is_block_character(inside[i + 2]) || inside[i + 2] < c) return std::nullopt;
            places |= range_of(c, inside[i + 2]);
            // Together with the loop's own step this passes the dash and the end: "1-35" reads
            // 1-3, then 5, and gives the set 1, 2, 3, 5.
            i += 2;
            continue;
        }
        places.set(static_cast<unsigned char>(c));
    }
    return places;
}

// Whether Asterisk reads the pattern as one of the listed ones.
template <std::size_t count>
bool is_same_pattern_as_one_of(std::string_view pattern, const std::array<std::string_view, count>& listed) {
    // A broken pattern has no key and so equals none of the listed ones.
    auto key = pattern_key(pattern);
    return key &&
           std::any_of(listed.begin(), listed.end(), [&](std::string_view one) { return pattern_key(one) == key; });
}

// The text without the dashes that stand outside brackets.
std::string without_outer_dashes(std::string_view pattern) {
    // "_0-[1-5]-X" becomes "_0[1-5]X": the dash inside the brackets is a range and stays.
    std::string plain;
    bool inside = false;
    for (char c : pattern) {
        if (c == '[') inside = true;
        if (c == ']') inside = false;
        if (c == '-' && !inside) continue;
        plain += c;
    }
    return plain;
}

}  // namespace

// "_0X-." gives "_[0][0123456789].". Without the underscore the text is a literal, in which X is
// just a letter and brackets leave it without a key. An empty text has an empty key, not none.
std::optional<std::string> pattern_key(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '_') {
        if (pattern.find_first_of("[]") != std::string_view::npos) return std::nullopt;
        return without_outer_dashes(pattern);
    }
    std::string key = "_";
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        char c = pattern[i];
        switch (c) {
        case '-': continue;
        case '.':
        // These match a run of characters, not one place, so they stay as signs and never become a
        // set.
        case '!': key += c; continue;
        case 'X': key += written(range_of('0', '9')); continue;
        case 'Z': key += written(range_of('1', '9')); continue;
        case 'N': key += written(range_of('2', '9')); continue;
        // The '[' case jumps past its own closing bracket, so one met here was never opened.
        case ']': return std::nullopt;
        case '[': {
            auto close = pattern.find(']', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            auto inside = pattern.substr(i + 1, close - i - 1);
            auto block = read_block(inside);
            if (!block) return std::nullopt;
            key += written(*block);
            i = close;
            continue;
        }
        // A plain character becomes a set of one, which makes "_5" and "_[5]" the same key.
        default: {
            Places one;
            one.set(static_cast<unsigned char>(c));
            key += written(one);
        }
        }
    }
    return key;
}

bool is_catch_all_pattern(std::string_view pattern) { return is_same_pattern_as_one_of(pattern, catch_all_patterns); }

Status check_pattern_form(Language language, const TextField& field, std::string_view pattern) {
    if (auto length = check_length(language, field, pattern); !length) return length;
    // The key is tested before the dashes because telling inner from outer dashes relies on closed
    // brackets: "_0-[12" is refused for its block, not for its dash.
    auto key = pattern_key(pattern);
    if (!key) return Error::sentence(say(language, bracket_sentence, {{"pattern", pattern}}));
    auto plain = without_outer_dashes(pattern);
    if (plain != pattern) {
        return Error::sentence(say(language, dash_sentence, {{"pattern", pattern}, {"plain", plain}}));
    }
    return Ok{};
}

Status check_inbound_did(Language language, std::string_view did) {
    if (auto form = check_pattern_form(language, did_field, did); !form) return form;
    // The keys also catch other spellings, such as "_+[0-9]." for "_+X.".
    if (is_catch_all_pattern(did) || is_same_pattern_as_one_of(did, plus_catch_all_patterns)) {
        return Error::sentence(say(language, every_number_sentence, {{"did", did}}));
    }
    return Ok{};
}

Status check_outbound_pattern(Language language, std::string_view pattern) {
    if (auto form = check_pattern_form(language, pattern_field, pattern); !form) return form;
    // Matching is needed here, not comparing keys, since a pattern can take a code among many
    // other numbers: "_*4X" takes *46.
    for (std::string_view code : feature_codes) {
        if (asterisk::match_dial_pattern(pattern, code)) {
            return Error::sentence(say(language, feature_code_sentence, {{"pattern", pattern}, {"code", code}}));
        }
    }
    return Ok{};
}

std::optional<std::string> same_pattern_stored(Reader& reader, std::string_view table, std::string_view column,
                                               std::string_view pattern) {
    auto key = pattern_key(pattern);
    if (!key) return std::nullopt;
    // The lock must come before the read. Otherwise two transactions could both read the table
    // before either had added its row, and neither would see the other's.
    reader.exec_params(lock_keys_sql, std::string(table));
    for (const auto& row : reader.exec(fmt::format(fmt::runtime(stored_keys_template), column, table))) {
        auto stored = row[0].as<std::string>();
        // The identical text is passed over, so this does not report an exact duplicate. A stored
        // text without a key never equals the key sought.
        if (stored != pattern && pattern_key(stored) == key) return stored;
    }
    return std::nullopt;
}

}  // namespace quolix
