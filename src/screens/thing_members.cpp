/*
 * Builds the short names that screens show for a number: the number first, then a label or display
 * name where there is one to add.
 */
#include "screens/thing_members.hpp"

#include "screens/thing_parts.hpp"

namespace quolix {

std::string numbered_title(const std::string& number, const std::string& label) {
    return label.empty() ? number : number + " · " + label;
}

std::string member_title(const std::vector<EndpointRecord>& extensions, std::string_view number) {
    const EndpointRecord* extension = find_by_key(extensions, &EndpointRecord::extension, number);
    if (!extension) return std::string(number);
    return extension->extension + " · " + extension->display_name;
}

}  // namespace quolix
