#include "moving/3cx_destinations.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

namespace quolix::moving {
namespace {

// The word for a kind of thing that a destination can ring here; none for the other types.
std::optional<std::string_view> ringable_word(std::string_view type) {
    if (type == "Extension") return "extension";
    if (type == "RingGroup") return "ring group";
    if (type == "Queue") return "queue";
    if (type == "IVR") return "menu";
    return std::nullopt;
}

Destination clause(std::string text) { return Destination{.target = {}, .clause = std::move(text)}; }

struct OwnRoute {
    std::string_view element;
    std::string_view words;
};

constexpr std::array<OwnRoute, 3> own_routes = {{
    {"OutOfOfficeHoursRoute", "outside the hours"},
    {"HolidaysRoute", "on a day off"},
    {"BreakTimeRoute", "in the break"},
}};

// Where an own route went, for the note.
std::string describe_route(std::string_view type, std::string_view number) {
    if (type == "EndCall") return "nowhere, it hung up";
    if (type == "External") return fmt::format("to the outside number {}", number);
    if (type == "VoiceMail") return fmt::format("to the mailbox of {}", number);
    return fmt::format("to {} {}", destination_word(type), number);
}

}  // namespace

std::string_view destination_word(std::string_view type) { return ringable_word(type).value_or(type); }

Destination destination_target(const NumberSet& known_numbers, std::string_view type, std::string_view number) {
    if (const auto word = ringable_word(type)) {
        if (known_numbers.contains(number)) return Destination{.target = std::string(number), .clause = {}};
        if (number.empty()) return clause(fmt::format("it pointed at a {} without a number", *word));
        return clause(fmt::format("it pointed at {} {}, which was not carried over", *word, number));
    }
    if (type.empty() || type == "None") return clause("it pointed nowhere");
    if (type == "EndCall") return clause("it hung up, and there is nothing to ring for that");
    if (type == "External") return clause(fmt::format("it rang the outside number {}, which nothing here does", number));
    if (type == "VoiceMail") {
        return clause(fmt::format("it went straight to the mailbox of {}, which is not a thing to ring here", number));
    }
    if (type == "RepeatPrompt") return clause("it played the announcement again, which a key here does not");
    return clause(fmt::format("it pointed at {} {}, which this system has no equivalent for", type, number));
}

Destination destination_element_target(const NumberSet& known_numbers, XmlElement destination) {
    if (!destination) return clause("it pointed nowhere");
    const std::optional<std::string_view> internal = attribute_value(child_element(destination, "Internal"), "DN");
    return destination_target(known_numbers, child_text(destination, "To"),
                              internal ? *internal : child_text(destination, "External"));
}

std::pair<std::string_view, std::string_view> split_destination(std::string_view text) {
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return {text, {}};
    const std::string_view rest = text.substr(first + 1);
    return {text.substr(0, first), rest.substr(0, rest.find('.'))};
}

void note_own_routes(XmlElement element, std::string_view description, Plan& plan) {
    for (const OwnRoute& route : own_routes) {
        const auto [type, number] = split_destination(child_text(element, route.element));
        if (type.empty() || type == "None" || type == "ProceedWithNoExceptions") continue;
        plan.skipped.push_back(fmt::format("{} went {} {}, on its own; here the schedule of the number called decides that",
                                           description, describe_route(type, number), route.words));
    }
}

}  // namespace quolix::moving
