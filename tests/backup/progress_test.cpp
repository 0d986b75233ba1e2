// The progress line of long backup work: sizes as a person reads them, a total never overrun,
// and a line drawn at once, redrawn in place and wiped at the end; nothing without a terminal.

#include "backup/progress.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

TEST(Progress, SizesReadAsAPersonReadsThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"},           {1024, "1.0 KiB"},
        {4300, "4.2 KiB"},       {300 * 1024, "300 KiB"},        {120ull << 20, "120 MiB"},
        {(13ull << 30) / 10, "1.3 GiB"}, {5ull << 40, "5.0 TiB"}, {2048ull << 40, "2048 TiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes), text) << bytes;
}

TEST(Progress, TheTotalIsNeverOverrun) {
    EXPECT_EQ(progress_text("recordings", 150 << 20, 300 << 20, Language::english), "recordings  150 MiB of 300 MiB (50 %)");
    EXPECT_EQ(progress_text("sounds", 10, 4, Language::english), "sounds      4 bytes of 4 bytes (100 %)")
        << "a file that grew while it was read";
    EXPECT_EQ(progress_text("voicemail", 0, 0, Language::english), "voicemail   0 bytes of 0 bytes (100 %)");
    EXPECT_EQ(progress_text("recordings", 150 << 20, 300 << 20, Language::german),
              "recordings  150 MiB von 300 MiB (50 %)");
}

std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

TEST(Progress, DrawnAtOnceAndWipedAtTheEnd) {
    testing::ScopedEnv english;
    english.set("QUOLIX_LANGUAGE", "en");
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(out);
    {
        Progress progress("checking", 2048, out.get());
        EXPECT_EQ(contents(out.get()), "\rchecking    0 bytes of 2.0 KiB (0 %)\x1b[K");
        progress.add(1024);
        progress.finish();
        progress.add(1024);  // after the end: nothing more
    }
    const std::string text = contents(out.get());
    EXPECT_TRUE(text.ends_with("\r\x1b[K")) << text;
    EXPECT_EQ(text.find("100 %"), std::string::npos) << text;
}

TEST(Progress, NothingWithoutATerminal) {
    // The test's standard error is not a terminal, and nobody asked for progress.
    EXPECT_FALSE(progress_wanted());
    Progress progress("sending", 10);
    progress.add(10);
}

}  // namespace
}  // namespace quolix
