#include "snapshot/attention.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(Attention, SplitAddresses) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"anna, ben;;carl ", {"anna", "ben", "carl"}},
        {"", {}},
        {" ,; ;, ", {}},
        {"  anna@example.org  ", {"anna@example.org"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_addresses(c.text), c.want) << c.text;
}

TEST(Attention, ReadersSeeOneNameOrTheOtherNeverAMixture) {
    AppState state;
    state.sip_domain.set("old.example");
    EXPECT_EQ(state.current_sip_domain(), "old.example");
    state.sip_domain.set("new.example");
    EXPECT_EQ(state.current_sip_domain(), "new.example");
    EXPECT_FALSE(needs_attention(state)) << "no watch has found anything";
}

}  // namespace
}  // namespace quolix
