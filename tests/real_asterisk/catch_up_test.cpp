// A change answered "stored, but Asterisk has not taken it up yet" while Asterisk hung goes live once
// Asterisk answers again, with no other change to carry it.

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

// Asterisk's process, stopped as a hung Asterisk is: its manager port takes connections and
// answers nothing. It goes on when this ends, whatever the case came to.
class HungAsterisk {
public:
    explicit HungAsterisk(Office& office) {
        std::ifstream file(office.run() / "asterisk.pid");
        file >> pid_;
        if (pid_ > 0 && ::kill(pid_, SIGSTOP) != 0) pid_ = 0;
    }
    ~HungAsterisk() { answers_again(); }
    HungAsterisk(const HungAsterisk&) = delete;
    HungAsterisk& operator=(const HungAsterisk&) = delete;

    bool hung() const { return pid_ > 0; }
    void answers_again() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

TEST_F(RealAsterisk, AChangeStoredWhileAsteriskHungGoesLiveOnceItAnswersAgain) {
    office.watch("237");
    const std::size_t said = office.service_out().size();
    HungAsterisk asterisk(office);
    ASSERT_TRUE(asterisk.hung());
    const Pressed added = office.press("endpoint.add", {{"extension", "237"}, {"display_name", "Spät"}});
    EXPECT_EQ(added.status, 200);
    EXPECT_FALSE(added.refused) << added.said;
    EXPECT_FALSE(added.applied) << added.said;
    EXPECT_NE(added.said.find(". It is stored, but Asterisk has not taken it up yet: "), std::string::npos) << added.said;
    asterisk.answers_again();

    // Nothing else is changed: the dial plan takes the extension all the same.
    EXPECT_TRUE(rx_shows("dialplan show 237@quolix-dial", "'237' =>", 40s)) << office.service_err();
    EXPECT_TRUE(service_says("applied  the routing is live", said));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "237"}, {"confirm", "yes"}}));
}

// The same write pressed again while Asterisk still lacks the change finds everything stored as
// asked, and tries the apply all the same rather than answering as done: the answer says it is not
// live. Once Asterisk took it, the same press says that nothing changed, and live.
TEST_F(RealAsterisk, TheSameWritePressedAgainWhileAsteriskHangsTriesTheApplyAndSaysItIsNotLive) {
    office.watch("238");
    ASSERT_TRUE(made("endpoint.add", {{"extension", "238"}, {"display_name", "Vorher"}}));
    const nlohmann::json renamed = {{"key", "238"}, {"display_name", "Nachher"}};
    const std::size_t said = office.service_out().size();
    {
        HungAsterisk asterisk(office);
        ASSERT_TRUE(asterisk.hung());
        const Pressed first = office.press("endpoint.update", renamed);
        EXPECT_FALSE(first.refused) << first.said;
        EXPECT_FALSE(first.applied) << first.said;
        EXPECT_TRUE(first.said.starts_with("Extension 238 is called Nachher now.")) << "a first press says the change: " << first.said;

        const Pressed again = office.press("endpoint.update", renamed);
        EXPECT_EQ(again.status, 200);
        EXPECT_FALSE(again.refused) << again.said;
        EXPECT_FALSE(again.applied) << "Asterisk still lacks the change: " << again.said;
        EXPECT_TRUE(again.said.starts_with(
            "Nothing changed: 238 already is as asked. It is stored, but Asterisk has not taken it up yet: "))
            << again.said;
    }

    EXPECT_TRUE(service_says("applied  the routing is live", said)) << office.service_err();
    const Pressed live = office.press("endpoint.update", renamed);
    EXPECT_TRUE(live.applied) << live.said;
    EXPECT_EQ(live.said, "Nothing changed: 238 already is as asked.");
    EXPECT_TRUE(made("endpoint.remove", {{"key", "238"}, {"confirm", "yes"}}));
}

}  // namespace
}  // namespace quolix::testing::real
