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

}  // namespace
}  // namespace quolix::testing::real
