// What a standby says about what it follows: the address it probes and the newest copy a takeover
// would load, in words.

#include "backup/standby_copies.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;

// A blank value counts as unset, and the host passed in is used. A bare host, with or without a
// port, is trimmed and gets https and the health path. A value with a scheme is taken as it
// stands, even with http and another path.
TEST(LiveHealthUrl, TheVariableIsAWholeUrlAHostOrNothing) {
    struct Case {
        std::optional<std::string> live;
        std::string want;
    } cases[] = {
        {std::nullopt, "https://pbx-main.example/api/v1/health"},
        {"   ", "https://pbx-main.example/api/v1/health"},
        {" 10.0.0.5:8443 ", "https://10.0.0.5:8443/api/v1/health"},
        {"http://127.0.0.1:9/up", "http://127.0.0.1:9/up"},
    };
    for (const Case& c : cases) {
        // A new one for each case, so that no value carries over to the next.
        ScopedEnv env;
        if (c.live) env.set("QUOLIX_STANDBY_LIVE", *c.live);
        else env.unset("QUOLIX_STANDBY_LIVE");
        EXPECT_EQ(live_health_url("pbx-main.example"), c.want) << c.live.value_or("(unset)");
    }
}

TEST(NewestCopy, ItsAgeOrWhyThereIsNothingToTakeOverFrom) {
    // The stamp in the name is 03:00 and the moment given is 05:00, so the age is 7200 seconds.
    // The blanks around the name are cut first.
    const auto copy = newest_copy(" quolix-20260917-030000.tar.gz ", "2026-09-17T05:00:00Z", "/b", Language::english);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, (NewestCopy{.name = "quolix-20260917-030000.tar.gz", .written = "2026-09-17T03:00:00Z", .age = 7200}));
    EXPECT_EQ(describe_newest_copy(*copy, Language::english),
              "The newest copy is 2 hours old, written 2026-09-17T03:00:00Z.");
    EXPECT_EQ(describe_newest_copy(*copy, Language::german),
              "Die neueste Kopie ist 2 Stunden alt, geschrieben am 2026-09-17T03:00:00Z.");

    // A copy from the future is no age below nothing; a name that tells no time has no age.
    EXPECT_EQ(newest_copy("quolix-20260917-030000.tar.gz", "2026-09-17T02:00:00Z", "/b", Language::english)->age, 0);
    // A name without a stamp is still a copy to take over from, so this succeeds with no time
    // written, and the sentence gives the name instead of an age.
    const auto unnamed = newest_copy("copy.tar.gz", "2026-09-17T05:00:00Z", "/b", Language::english);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->written, std::nullopt);
    EXPECT_EQ(describe_newest_copy(*unnamed, Language::english),
              "The newest copy is copy.tar.gz, and its name does not say when it was written.");

    // No name and a blank one end in the same error. The third argument goes into the sentence
    // word for word, so it may name several places.
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        const auto nothing = newest_copy(none, "2026-09-17T05:00:00Z", "/mnt/b and /var/b", Language::english);
        ASSERT_FALSE(nothing);
        EXPECT_EQ(nothing.error().text(),
                  "There is nothing to take over from: no backup at /mnt/b and /var/b and none on this machine. Put "
                  "one where this machine can reach it first.");
    }
    EXPECT_EQ(newest_copy(std::nullopt, "", "/var/b", Language::german).error().text(),
              "Es gibt nichts, wovon übernommen werden könnte: keine Sicherung auf /var/b und keine auf dieser "
              "Maschine. Leg zuerst eine dorthin, wo diese Maschine sie erreicht.");
}

}  // namespace
}  // namespace quolix
