// Feeds any bytes to the request body reader as every kind of body: it must give a record or a
// complaint, never crash, hang or read outside the text; and a body it took must read the same
// once more.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "api/bodies.hpp"

namespace {

template <class Body>
void read_as(std::string_view text) {
    std::variant<Body, quolix::api::Complaint> first = quolix::api::read_body<Body>(text);
    std::variant<Body, quolix::api::Complaint> again = quolix::api::read_body<Body>(text);
    if (first.index() != again.index()) __builtin_trap();
    if (const Body* body = std::get_if<Body>(&first); body && !(*body == std::get<Body>(again))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace quolix::api;
    read_as<ExtensionBody>(text);
    read_as<NumberBody>(text);
    read_as<RouteBody>(text);
    read_as<PersonBody>(text);
    read_as<HolidayBody>(text);
    read_as<ScheduleBody>(text);
    read_as<MenuBody>(text);
    read_as<GroupBody>(text);
    read_as<QueueBody>(text);
    read_as<TrunkBody>(text);
    read_as<SettingsBody>(text);
    read_as<AgentBody>(text);
    read_as<PauseBody>(text);
    read_as<ForwardBody>(text);
    read_as<SoundBody>(text);
    return 0;
}
