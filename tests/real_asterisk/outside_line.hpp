#pragma once
// Callers from outside as a provider sends them: a trunk "fernruf" to a provider stand-in, made
// once per run with a schedule open at every hour, and phones registered with the provider that
// call the office's numbers over it.

#include <memory>
#include <string>

#include "real_asterisk/office.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {

struct OutsideLine {
    std::unique_ptr<Provider> provider;
    std::string contact;  // the trunk's registered contact, where the provider sends calls
};

// The line of this run, made by the first case that asks for it.
OutsideLine& outside_line(Office& office);

// The inbound number `did` of the line, ringing `target` at any hour.
::testing::AssertionResult route_line_in(Office& office, const std::string& did, const std::string& target);

// A phone at the provider whose calls show `number`.
std::unique_ptr<Phone> caller_at_provider(Office& office, const std::string& name, const std::string& number);

// The channel of the line's first call Asterisk carries now (its name, "PJSIP/fernruf-…"); empty
// when there is none.
std::string line_channel(Office& office);

}  // namespace quolix::testing::real
