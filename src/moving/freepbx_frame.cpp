/*
 * Builds the lookups the dump's sections share, all of them held in the DumpContext. Recordings
 * are read first, because choosing the menus that get numbers consults them. Those menus are then
 * numbered around every number in use, and their own numbers join that set, which is handed on for
 * greeting menus made later. The custom dial-plan text is parsed on its own, line by line, into
 * contexts with one plain onward jump and contexts that branch.
 */
#include "moving/freepbx_frame.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "core/text.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_settings_rows.hpp"

namespace quolix::moving {
namespace {

// An id that is no unsigned 32-bit number sorts behind every one that is.
constexpr unsigned long long not_a_number = std::numeric_limits<std::uint32_t>::max() + 1ULL;

// Compares ids by value, so "9" comes before "10", which text order would reverse. "4294967296" is
// one past the range and ties with an id such as "abc".
unsigned long long menu_order(std::string_view id) {
    unsigned long long value = 0;
    return parse_unsigned(id, std::numeric_limits<std::uint32_t>::max(), value) ? value : not_a_number;
}

// The line without its carriage return, trimmed; `text` moves past it and its line feed.
std::string_view next_line(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed empties `text`, which is what ends the caller's loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (ends_with(line, "\r")) line.remove_suffix(1);
    return trim(line);
}

}  // namespace

MenuNumbers number_menus(const std::vector<std::string>& menu_ids, const NumberSet& numbers_in_use) {
    std::vector<std::pair<unsigned long long, const std::string*>> order;
    order.reserve(menu_ids.size());
    for (const std::string& id : menu_ids) order.emplace_back(menu_order(id), &id);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    MenuNumbers numbers;
    unsigned long long candidate = first_menu_number;
    for (const auto& [value, id] : order) {
        while (numbers_in_use.contains(std::to_string(candidate))) ++candidate;
        // With the ids "3" and "3", the entry first gets 9001 and then 9002; 9001 is left unused.
        numbers.insert_or_assign(*id, std::to_string(candidate));
        ++candidate;
    }
    return numbers;
}

CustomContexts read_custom_contexts(std::string_view text) {
    CustomContexts contexts;
    // Ordered, so that what comes out does not hang on the order the contexts are visited in.
    std::map<std::string, std::vector<std::string>, std::less<>> targets;
    std::optional<std::string> current;

    while (!text.empty()) {
        const std::string_view line = next_line(text);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            current = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // A header "[]" gives an empty name, so the lines under it are dropped until the next
        // header.
        if (!current || current->empty() || starts_with(line, ";")) continue;

        // Letter case is ignored in the application names only; the lower-case copy keeps the
        // positions of the line, so the target is taken from the line as written.
        const std::string lower = to_lower_ascii(line);
        // Needs its own test: in "gotoif(" letters stand between "goto" and the bracket, so the
        // search for "goto(" below would miss it.
        if (lower.find("gotoif") != std::string::npos) {
            contexts.branching.insert(*current);
            continue;
        }
        const std::size_t go = lower.find("goto(");
        if (go == std::string::npos) continue;
        if (line.substr(0, go).find('?') != std::string_view::npos) {  // a conditional jump such as ExecIf
            contexts.branching.insert(*current);
            continue;
        }
        const std::string_view rest = line.substr(go + 5);
        const std::size_t close = rest.find(')');
        if (close == std::string_view::npos) continue;
        std::string target;
        for (char c : rest.substr(0, close)) {
            if (c != ' ') target += c;
        }
        // Two commas mean all three parts are there. "Goto(s,1)" has one comma and is passed over,
        // without marking the context as branching.
        if (std::count(target.begin(), target.end(), ',') == 2) targets[*current].push_back(std::move(target));
    }

    // A context opened twice gathers its jumps in one list, and two identical jumps still count as
    // branching. No context ends up in both results.
    for (auto& [context, list] : targets) {
        if (list.size() == 1 && !contexts.branching.contains(context)) {
            contexts.gotos.emplace(context, std::move(list.front()));
        } else {
            contexts.branching.insert(context);
        }
    }
    return contexts;
}

void prepare_dump_context(DumpContext& context, std::string_view custom_text, const NumberSet& taken_here) {
    read_recording_row(table_rows(context.tables, "recordings"), context.recording_lookup);

    NumberSet numbers_in_use = taken_here;
    collect_numbers_in_use(table_rows(context.tables, "users"), table_rows(context.tables, "ringgroups"),
                           table_rows(context.tables, "queues_config"), numbers_in_use);
    context.menu_numbers = number_menus(
        menus_with_recordings(table_rows(context.tables, "ivr_details"), context.recording_lookup), numbers_in_use);
    for (const auto& [id, number] : context.menu_numbers) {
        if (number) numbers_in_use.insert(*number);
    }
    context.greeting_menus.numbers_in_use = std::move(numbers_in_use);

    CustomContexts custom = read_custom_contexts(custom_text);
    context.custom_gotos = std::move(custom.gotos);
    context.branching_contexts = std::move(custom.branching);
    // A text of nothing but blanks counts as no file given.
    context.custom_file_given = !trim(custom_text).empty();
}

}  // namespace quolix::moving
