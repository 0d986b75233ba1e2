#include "moving/3cx_access.hpp"

#include "asterisk/sounds.hpp"
#include "core/text.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {

std::vector<XmlElement> dn_children(XmlElement tenant, std::string_view kind) {
    return named_children(child_element(tenant, "DN"), kind);
}

std::vector<XmlElement> non_internal_children(XmlElement parent, std::string_view name) {
    std::vector<XmlElement> kept;
    for (XmlElement child : named_children(parent, name)) {
        if (child_text(child, "Internal") != "True") kept.push_back(child);
    }
    return kept;
}

bool is_pin_protected(XmlElement element) {
    for (XmlElement property : named_children(child_element(element, "Properties"), "DNProperty")) {
        if (child_text(property, "Name") != "PINPROTECTIONIVR") continue;
        const std::string_view value = child_text(property, "Value");
        if (value == "1" || value == "True") return true;
    }
    return false;
}

std::optional<std::string_view> find_recording(const std::vector<std::string>& member_names, std::string_view prompt) {
    if (prompt.empty()) return std::nullopt;
    if (member_names.empty()) return prompt;
    const std::vector<std::string_view> candidates = backup_members_named(member_names, prompt);
    if (candidates.empty()) return std::nullopt;
    for (std::string_view candidate : candidates) {
        if (starts_with(candidate, "httpprompts/")) return candidate;
    }
    return candidates.front();
}

std::optional<std::string> prompt_sound(const std::vector<std::string>& member_names, std::string_view prompt,
                                        Plan& plan) {
    const std::optional<std::string_view> member = find_recording(member_names, prompt);
    if (!member) return std::nullopt;
    const std::size_t slash = member->rfind('/');
    const std::string_view file = slash == std::string_view::npos ? *member : member->substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? *member : file.substr(0, dot);
    add_sound(plan, std::string(stem), std::string(*member));
    return asterisk::format_sound_ref(asterisk::make_sound_name(stem));
}

}  // namespace quolix::moving
