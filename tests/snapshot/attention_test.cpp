#include "snapshot/attention.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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
    // A long name and a short one (the short one fits inside the text itself, the long one does
    // not), so that a read that overlaps a write would show pieces of both or worse.
    const std::string long_name = "sip." + std::string(200, 'l') + ".example";
    const std::string short_name = "s.example";
    AppState state;
    state.sip_domain.set(short_name);

    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; i < 20'000; ++i) state.sip_domain.set(i % 2 == 0 ? long_name : short_name);
        writing = false;
    });
    std::vector<std::thread> readers;
    std::atomic<int> mixtures = 0;
    std::atomic<int> reads = 0;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            do {
                const std::string seen = state.current_sip_domain();
                if (seen != long_name && seen != short_name) ++mixtures;
                ++reads;
            } while (writing);
        });
    }
    writer.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mixtures, 0) << "of " << reads << " reads";
    EXPECT_EQ(state.current_sip_domain(), short_name) << "the last write stays";
    EXPECT_EQ(copy_watch_memory(state), StatusSummary{}) << "the kept summary starts empty";
}

}  // namespace
}  // namespace quolix
