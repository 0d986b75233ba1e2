// The address phones are handed, as the service starts with it: it follows the listen address when
// QUOLIX_PUBLIC_URL is not set, and the start warns while it is one no phone reaches.

#include <gtest/gtest.h>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

using testing::Child;
using testing::EnvChanges;

TEST(ServePublicUrl, TheStartWarnsWhilePhonesWouldBeHandedAnAddressTheyCannotReach) {
    testing::TestDatabase database;
    testing::TempDir dir;
    const std::uint16_t port = testing::free_port();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* name;
        std::optional<std::string> public_url;
        std::string warning;
    } cases[] = {
        {"not set: the listen address", std::nullopt,
         "WARNING   QUOLIX_PUBLIC_URL is not set, so the public address is http://" + listen +
             ", which no phone reaches: a phone paired now is handed it and finds nothing there."},
        {"a loopback one", "http://localhost:8080",
         "WARNING   QUOLIX_PUBLIC_URL is \"http://localhost:8080\", which no phone reaches"},
        {"one phones reach", "https://pbx.example.com", ""},
    };
    for (const auto& c : cases) {
        EnvChanges env = testing::service_env(database, dir, port);
        env["QUOLIX_PUBLIC_URL"] = c.public_url;
        Child service({testing::quolix_binary()}, env);
        ASSERT_TRUE(service.wait_for_err("listening on")) << c.name << ": " << service.err();
        if (c.warning.empty()) {
            EXPECT_EQ(service.err().find("QUOLIX_PUBLIC_URL"), std::string::npos) << c.name << ": " << service.err();
        } else {
            EXPECT_NE(service.err().find(c.warning), std::string::npos) << c.name << ": " << service.err();
        }
    }
}

}  // namespace
}  // namespace quolix
