// SIP MESSAGE between the office's phones: the sender's From arrives as the phone sent it,
// without standing in an application's argument list, and a message goes only to an extension
// that exists.

#include <memory>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

// A second phone of extension 203 that names itself "Dorn, Carla": a display name with a comma,
// as an address book writes it.
std::unique_ptr<Phone> carla(Office& office) {
    const std::string secret = office.extension("203");
    return std::make_unique<Phone>(office.bundle(), office.run(), "message203", "203", secret, office.sip_port(),
                                   std::vector<std::string>{"--id", "\"Dorn, Carla\" <sip:203@127.0.0.1>"});
}

TEST_F(RealAsterisk, AMessageArrivesFromItsSenderWithACommaInTheName) {
    office.extension("201");
    Phone& anna = office.phone("201");
    auto sender = carla(office);
    const std::size_t mark = office.log_mark();
    const std::size_t anna_mark = anna.log_size();
    sender->message("201", "Kaffee ist fertig");
    EXPECT_TRUE(anna.log_shows("MESSAGE from \"Dorn, Carla\" <sip:203@127.0.0.1>: Kaffee ist fertig", anna_mark));
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

// Before, any number went to MessageSend: Asterisk accepted the message, looked for an endpoint
// of that name and logged an error when there was none.
TEST_F(RealAsterisk, AMessageToANumberNothingHasIsRefusedAndGoesNowhere) {
    office.extension("201");
    office.watch("298");
    auto sender = carla(office);
    const std::size_t mark = office.log_mark();
    const std::size_t said = office.service_out().size();
    const std::size_t sender_mark = sender->log_size();
    sender->message("298", "Hallo niemand");
    EXPECT_TRUE(sender->log_shows("404/Not Found", sender_mark));
    EXPECT_EQ(office.service_out().find("298", said), std::string::npos) << office.service_out().substr(said);
    EXPECT_EQ(office.errors_since(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace quolix::testing::real
