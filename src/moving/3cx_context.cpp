#include "moving/3cx_context.hpp"

#include "core/text.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_office_hours.hpp"

namespace quolix::moving {

NumberSet gather_known_numbers(XmlElement tenant) {
    NumberSet known;
    auto take = [&](XmlElement element) {
        const std::string_view number = child_text(element, "Number");
        if (is_ascii_digits(number)) known.emplace(number);
    };
    for (XmlElement extension : dn_children(tenant, "Extension")) {
        if (child_text(extension, "Enabled") == "True") take(extension);
    }
    for (XmlElement group : dn_children(tenant, "RingGroup")) take(group);
    for (XmlElement queue : dn_children(tenant, "Queue")) take(queue);
    for (XmlElement menu : dn_children(tenant, "IVR")) {
        // A menu whose prompt the backup lacks comes over with the built-in announcement in its place.
        if (!is_pin_protected(menu) && !child_text(menu, "PromptFilename").empty()) take(menu);
    }
    return known;
}

TenantContext build_tenant_context(XmlElement root, XmlElement tenant, const std::vector<std::string>& member_names,
                                   std::chrono::year_month_day today) {
    return TenantContext{
        .office_hours = choose_office_hours(read_office_hours(tenant)),
        .root = root,
        .tenant = tenant,
        .member_names = member_names,
        .known_numbers = gather_known_numbers(tenant),
        .today = today,
        .break_time = describe_break_time(tenant),
    };
}

}  // namespace quolix::moving
