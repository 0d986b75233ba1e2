// Parking, fax, conference and special-menu numbers have no counterpart here: one note per kind
// the configuration has, naming its numbers. It runs first, so these notes open the list.

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

struct Kind {
    std::string_view element;
    std::string_view word;
};

constexpr std::array<Kind, 4> kinds = {{
    {"ParkExtension", "parking"},
    {"FaxExtension", "the fax"},
    {"ConferencePlaceExtension", "the conference room"},
    {"SpecialMenu", "the special menu"},
}};

}  // namespace

void note_3cx_without_equivalent(const TenantContext& context, Plan& plan) {
    const XmlElement dn = child_element(context.tenant, "DN");
    for (const Kind& kind : kinds) {
        const std::vector<std::string_view> numbers = special_numbers(dn, kind.element);
        if (numbers.empty()) continue;
        // The note speaks for everything the element holds.
        for (XmlElement element : named_children(dn, kind.element)) account_for(element);
        plan.skipped.push_back(
            fmt::format("{} ({}) has no equivalent here and was not carried over", kind.word, fmt::join(numbers, ", ")));
    }
}

}  // namespace quolix::moving
