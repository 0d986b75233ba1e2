// Paging groups and follow-me lists of a FreePBX dump. This system has neither: a paging group's
// number reaches nothing here, and an extension rings only its own phones, so each becomes a note
// that names what callers lose.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

std::string join_numbers(const std::vector<std::string>& numbers) { return fmt::format("{}", fmt::join(numbers, ", ")); }

void read_paging(const DumpContext& context, Plan& plan) {
    const RowMaps members = table_rows(context.tables, "paging_groups");
    for (const RowMap group : table_rows(context.tables, "paging_config")) {
        context.take(group);
        const std::string_view number = group.text("page_group");
        std::vector<std::string> extensions;
        for (const RowMap member : members) {
            if (member.text("page_number") != number) continue;
            context.take(member);
            extensions.emplace_back(member.text("ext"));
        }
        const std::string_view description = trim(group.text("description"));
        const std::string name = description.empty() ? std::string() : fmt::format(" ({})", description);
        plan.skipped.push_back(fmt::format(
            "paging group {}{} called {} over their loudspeakers; this system has no paging, so it was not carried "
            "over and {} reaches nothing here",
            number, name, extensions.empty() ? std::string("nobody") : join_numbers(extensions), number));
    }
}

// FreePBX writes an outside number of a list with a '#' behind it.
std::string follow_me_member(std::string_view member) {
    if (ends_with(member, "#")) member.remove_suffix(1);
    return std::string(member);
}

void read_follow_me(const DumpContext& context, Plan& plan) {
    for (const RowMap row : table_rows(context.tables, "findmefollow")) {
        // A list that rings only the extension itself is what an extension does here.
        context.take(row);
        const std::string_view extension = row.text("grpnum");
        std::vector<std::string> outside;
        std::vector<std::string> inside;
        for (const std::string& piece : split(row.text("grplist"), '-')) {
            if (piece.empty() || piece == extension) continue;
            const bool is_outside = ends_with(piece, "#") || !is_ascii_digits(piece);
            (is_outside ? outside : inside).push_back(follow_me_member(piece));
        }
        if (outside.empty() && inside.empty()) continue;
        std::vector<std::string> rang;
        if (!outside.empty()) rang.push_back(fmt::format("the outside number {}", join_numbers(outside)));
        if (!inside.empty()) rang.push_back(fmt::format("the extension {}", join_numbers(inside)));
        const std::string lost = fmt::format("{}", fmt::join(rang, " and "));
        plan.skipped.push_back(fmt::format(
            "extension {} followed its calls on to {} (follow me); an extension here rings only its own phones, so a "
            "call to {} no longer reaches {}",
            extension, lost, extension, lost));
    }
}

}  // namespace

void read_paging_and_follow_me(const DumpContext& context, Plan& plan) {
    read_paging(context, plan);
    read_follow_me(context, plan);
}

}  // namespace quolix::moving
