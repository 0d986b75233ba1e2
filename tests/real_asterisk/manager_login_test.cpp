// A manager login Asterisk answers and refuses, as it does with a secret it has not read yet: what
// the service is told names the secret's variable and Asterisk's restart, not a silent Asterisk.

#include <fmt/format.h>

#include "manager/ami_actions.hpp"
#include "manager/refused_login.hpp"
#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, AManagerLoginWithASecretAsteriskHasNotReadIsToldAsRefused) {
    const AmiLogin unread{fmt::format("127.0.0.1:{}", office.ami_port()), "quolix", "written-but-not-read-yet"};
    const auto listed = manager::list_channels(unread);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text(), manager::refused_login_sentence(unread));
    EXPECT_NE(listed.error().text().find("QUOLIX_AMI_SECRET"), std::string::npos);
    EXPECT_EQ(listed.error().text().find("written-but-not-read-yet"), std::string::npos) << "never the secret";
}

}  // namespace
}  // namespace quolix::testing::real
