#include "api/member_lists.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quolix::api {
namespace {

TEST(MemberLists, AListIsOneArgumentAndAnEntryThatCannotBeAnExtensionIsRefusedAfterWhatWasSaid) {
    struct Case {
        const char* name;
        std::vector<std::string> wanted;
        std::string argument;  // empty with a refusal
        std::string refusal;
    };
    const Case cases[] = {
        {.name = "in the order given", .wanted = {"202", "201"}, .argument = "202,201"},
        {.name = "nobody", .wanted = {}, .argument = ""},
        {.name = "a comma would be two entries",
         .wanted = {"201", "202,203"},
         .refusal = "Before. There is no extension 202,203, so it cannot be put in this list."},
        {.name = "blanks around", .wanted = {" 201"},
         .refusal = "Before. There is no extension  201, so it cannot be put in this list."},
        {.name = "empty", .wanted = {""}, .refusal = "Before. There is no extension , so it cannot be put in this list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrHalt<std::string> argument = member_list_argument(c.wanted, "Before.");
        if (c.refusal.empty()) {
            ASSERT_TRUE(argument);
            EXPECT_EQ(argument.value(), c.argument);
        } else {
            ASSERT_FALSE(argument);
            EXPECT_EQ(argument.halt().status, 422u);
            EXPECT_EQ(argument.halt().sentence, c.refusal);
        }
    }
}

}  // namespace
}  // namespace quolix::api
