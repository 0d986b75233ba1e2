// Parking, fax, conference and special-menu numbers have no counterpart here: one note per kind
// the configuration has, naming its numbers. It runs first, so these notes open the list.

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

struct Kind {
    std::string_view element;
    std::string_view one;
    std::string_view many;
};

constexpr std::array<Kind, 4> kinds = {{
    {"ParkExtension", "the park extension", "the park extensions"},
    {"FaxExtension", "the fax extension", "the fax extensions"},
    {"ConferencePlaceExtension", "the conference room", "the conference rooms"},
    {"SpecialMenu", "the special menu", "the special menus"},
}};

// One of them as the office knows it: its number and its name, or what it has of either.
std::string special_known_as(XmlElement element) {
    const std::string_view number = child_text(element, "Number");
    const std::string_view name = child_text(element, "Name");
    if (number.empty()) return name.empty() ? std::string("without a number") : fmt::format("{} without a number", name);
    return name.empty() ? std::string(number) : fmt::format("{} {}", number, name);
}

}  // namespace

void note_3cx_without_equivalent(const TenantContext& context, Plan& plan) {
    const XmlElement dn = child_element(context.tenant, "DN");
    for (const Kind& kind : kinds) {
        std::vector<std::string> things;
        std::vector<std::string_view> numbers;
        for (XmlElement element : named_children(dn, kind.element)) {
            things.push_back(special_known_as(element));
            if (const std::string_view number = child_text(element, "Number"); !number.empty()) numbers.push_back(number);
            // The note speaks for everything the element holds.
            account_for(element);
        }
        if (things.empty()) continue;
        const bool one = things.size() == 1;
        const std::string reached =
            numbers.empty() ? std::string()
                            : fmt::format(", so dialling {} reaches nothing here", fmt::join(numbers, " or "));
        plan.skipped.push_back(fmt::format("{} {} {} no equivalent here and {} not carried over{}",
                                           one ? kind.one : kind.many, fmt::join(things, ", "), one ? "has" : "have",
                                           one ? "was" : "were", reached));
    }
}

}  // namespace quolix::moving
