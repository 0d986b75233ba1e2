#include "asterisk/sounds.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "asterisk/sound_audio.hpp"
#include "asterisk/wav_bytes.hpp"
#include "core/language.hpp"
#include "core/text.hpp"
#include "support/temp_dir.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;
using quolix::testing::files_in;
using quolix::testing::read_file;
using quolix::testing::TempDir;
using test_wav::make_wav;
using test_wav::pcm16;
using test_wav::WavLayout;

// The stored form of a sample m of a 16-bit upload: m/32768 * 32767, cut towards zero.
int stored_16(int m) { return m > 0 ? m - 1 : m < 0 ? m + 1 : 0; }

std::vector<int> stored_samples(const fs::path& file) {
    auto wav = test_wav::read_wav(read_file(file));
    if (!wav) return {};
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->rate, 8000u);
    EXPECT_EQ(wav->bits, 16);
    return wav->samples;
}

TEST(MakeSoundName, LabelsAndFileNames) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"Opening Hours.WAV", "opening-hours"},
        {"--Hold   music--", "hold-music"},
        {"a/b/c.wav", "c"},
        {"uploads/Closed__Friday.wav", "closed-friday"},
        {"x.Wav", "x-wav"},
        {"café 2", "caf-2"},
        {"Straße", "strasse"},
        {"Grüße aus Köln", "gruesse-aus-koeln"},
        {"Öffnungszeiten Sommer.WAV", "oeffnungszeiten-sommer"},
        {"ÄRGER", "aerger"},
        {"Ärger über Bäume", "aerger-ueber-baeume"},
        {"ä", "ae"},
        {".wav", ""},
        {"!!!", ""},
        {"", ""},
        {"dir/", ""},
        {"a.wav.wav", "a-wav"},
        {"Über.wav/", ""},
        {"Übersicht", "uebersicht"},
        {"GROẞE Ansage", "grosse-ansage"},
        {"Menü 1 – Zentrale", "menue-1-zentrale"},
        {"1\xff" "2", "1-2"},
        {"ÖÄÜ", "oeaeue"},
        {"tab\tnew\nline", "tab-new-line"},
        {"sounds/Willkommen Büro.WAV", "willkommen-buero"},
        {"Ärger.wav", "aerger"},
        {".WAV", ""},
        {"x/", ""},
        {"Ansage.Wav", "ansage-wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(make_sound_name(c.text), c.want) << c.text;
    EXPECT_EQ(format_sound_ref("closed-friday"), "quolix/closed-friday");
}

TEST(ReadSounds, WavFilesByName) {
    TempDir dir;
    for (const char* name : {"b.wav", "a.wav", "c.WAV", "notes.txt", ".wav", "Mixed Name.wav", "x.wav.part"}) {
        dir.write(name, "not looked at");
    }
    dir.write("bad\xff.wav", "stem that is not UTF-8");
    // Named as sounds, but none: a pipe would hold whoever plays it, a folder holds no audio, and
    // a link may name anything on the machine.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.wav");
    fs::create_symlink(dir.path() / "a.wav", dir.path() / "link.wav");
    EXPECT_EQ(read_sounds(dir.path()), (std::vector<Sound>{{"Mixed Name", "quolix/Mixed Name"},
                                                           {"a", "quolix/a"},
                                                           {"b", "quolix/b"}}));
    EXPECT_TRUE(read_sounds(dir.path() / "missing").empty());
}

TEST(SaveSound, RefusesWithTheSentenceAndStoresNothing) {
    const std::string good = make_wav({.data = pcm16({1, 2, 3})});
    struct Case {
        const char* name;
        std::string label;
        std::string bytes;
        std::string sentence;
    };
    const Case cases[] = {
        {"label without a name", "!!!", good, "Give the recording a name."},
        {"MP3", "Greeting", "ID3\x03\x00\x00\x00\x00\x00\x00\xff\xfb\x90\x64" + std::string(400, '\x55'),
         "That is not a WAV file. MP3 and other formats cannot be taken."},
        {"empty upload", "Greeting", "", "That is not a WAV file. MP3 and other formats cannot be taken."},
        {"A-law", "Greeting", make_wav({.format = 6, .bits = 8, .data = std::string(100, '\x55')}),
         "That is not a WAV file. MP3 and other formats cannot be taken."},
        {"32-bit float", "Greeting", make_wav({.format = 3, .bits = 32, .data = std::string(16, '\0')}),
         "That WAV is floating point audio, which cannot be taken. Save it as 16 bit."},
        {"rate below 4000", "Greeting", make_wav({.rate = 2000, .data = pcm16({1, 2})}),
         "That WAV says it was recorded at a rate no recording has. Save it at 8 kHz or 44.1 kHz."},
        {"rate above 192000", "Greeting", make_wav({.rate = 192001, .data = pcm16({1, 2})}),
         "That WAV says it was recorded at a rate no recording has. Save it at 8 kHz or 44.1 kHz."},
        {"header promises more data", "Greeting", make_wav({.data = pcm16({1, 2, 3, 4}), .promised = 800}),
         "That WAV is cut short or damaged."},
        {"empty data chunk", "Greeting", make_wav({.data = ""}), "That WAV has no audio in it."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto saved = save_sound(dir.path() / "sounds", c.label, c.bytes);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().kind(), Error::Kind::sentence) << c.name;
        EXPECT_EQ(saved.error().text(), c.sentence) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "sounds")) << c.name << ": nothing written";
        EXPECT_NE(translate(Language::german, c.sentence), c.sentence) << c.name << ": the catalogue knows it";
    }
}

TEST(SaveSound, SamplesOfEachWidthAreStoredAs16BitMono) {
    struct Case {
        const char* name;
        WavLayout layout;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"16-bit extremes lose one step", {.data = pcm16({32767, -32768, 0, 1, -1, 1000})},
         {32766, -32767, 0, 0, 0, 999}},
        {"8-bit is unsigned around 128", {.bits = 8, .data = std::string("\xff\x00\x80\x81", 4)},
         {32511, -32767, 0, 255}},
        {"24-bit", {.bits = 24, .data = std::string("\xff\xff\x7f\x00\x00\x80\x00\x00\x01", 9)},
         {32766, -32767, 255}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto saved = save_sound(dir.path(), "Widths", make_wav(c.layout));
        ASSERT_TRUE(saved) << c.name << ": " << saved.error().text();
        EXPECT_EQ(*saved, (Sound{"widths", "quolix/widths"})) << c.name;
        EXPECT_EQ(stored_samples(dir.path() / "widths.wav"), c.want) << c.name;
    }
}

TEST(SaveSound, StereoIsMixedAndOtherRatesResampled) {
    TempDir dir;
    std::vector<int> interleaved;
    for (int frame = 0; frame < 16000; ++frame) {
        int left = (frame * 37) % 30000 - 15000;
        interleaved.push_back(left);
        interleaved.push_back(left + 2);  // the mean of the two is left + 1
    }
    auto saved = save_sound(dir.path() / "new" / "sounds", "Stereo",
                            make_wav({.channels = 2, .rate = 16000, .data = pcm16(interleaved)}));
    ASSERT_TRUE(saved) << saved.error().text();
    auto samples = stored_samples(dir.path() / "new/sounds/stereo.wav");
    ASSERT_EQ(samples.size(), 8000u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], stored_16(interleaved[4 * i] + 1)) << "output " << i << " is frame " << 2 * i;
    }

    struct RateCase {
        std::uint32_t rate;
        int frames;
        std::size_t want;
    };
    const RateCase rates[] = {{4000, 4, 8}, {192000, 48, 2}, {44100, 441, 80}, {11025, 3, 2}, {8000, 5, 5}};
    for (const auto& c : rates) {
        auto stored = save_sound(dir.path(), "Rate", make_wav({.rate = c.rate, .data = pcm16(std::vector<int>(c.frames, 64))}));
        ASSERT_TRUE(stored) << c.rate << ": " << stored.error().text();
        auto samples_at_rate = stored_samples(dir.path() / "rate.wav");
        EXPECT_EQ(samples_at_rate.size(), c.want) << c.rate;
        for (int sample : samples_at_rate) EXPECT_EQ(sample, 63) << c.rate;
    }
}

TEST(SaveSound, SameLabelReplacesAndFailuresLeaveNoWorkFile) {
    TempDir dir;
    ASSERT_TRUE(save_sound(dir.path(), "Closed", make_wav({.data = pcm16({100, 100})})));
    ASSERT_TRUE(save_sound(dir.path(), "closed.wav", make_wav({.data = pcm16({-500})})));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"closed.wav"}));
    EXPECT_EQ(stored_samples(dir.path() / "closed.wav"), (std::vector<int>{-499}));

    fs::create_directory(dir.path() / "held.wav");  // a directory the rename cannot replace
    auto not_stored = save_sound(dir.path(), "Held", make_wav({.data = pcm16({1})}));
    ASSERT_FALSE(not_stored);
    EXPECT_TRUE(starts_with(not_stored.error().text(), "Could not store the recording: ")) << not_stored.error().text();
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"closed.wav", "held.wav"})) << "the work file is gone";

    auto plain = dir.write("plain-file", "x");
    auto no_room = save_sound(plain / "sounds", "Held", make_wav({.data = pcm16({1})}));
    ASSERT_FALSE(no_room);
    EXPECT_TRUE(starts_with(no_room.error().text(), "Could not make room for recordings: ")) << no_room.error().text();
}

// Somebody in Asterisk's group plants a link where the working file was once named: the upload is
// stored all the same, and the file the link names is never written.
TEST(SaveSound, ALinkAtAWorkingNameIsNeverWrittenThrough) {
    TempDir dir;
    const fs::path own = dir.write("service-own.conf", "the service's own file");
    fs::create_directories(dir.path() / "sounds");
    fs::create_symlink(own, dir.path() / "sounds/held.wav.part");
    auto saved = save_sound(dir.path() / "sounds", "Held", make_wav({.data = pcm16({100, 100})}));
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(read_file(own), "the service's own file");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "sounds/held.wav.part")) << "left as it was";
    EXPECT_EQ(stored_samples(dir.path() / "sounds/held.wav").size(), 2u);
    EXPECT_EQ(files_in(dir.path() / "sounds"), (std::vector<std::string>{"held.wav", "held.wav.part"}));
}

TEST(RemoveSoundFile, ByItsSoundName) {
    TempDir dir;
    dir.write("closed.wav", "x");
    dir.write("Closed.wav", "a file named by other means");
    dir.write("outside.wav", "x");
    dir.write("sounds/x.wav", "x");

    struct Case {
        const char* name;
        const char* given;
        bool want;
    };
    const Case cases[] = {
        {"label to sound name", "Closed.wav", true},
        {"second time", "Closed.wav", false},
        {"no sound name", "!!!", false},
        {"never there", "nothing", false},
    };
    for (const auto& c : cases) {
        auto removed = remove_sound_file(dir.path(), c.given);
        ASSERT_TRUE(removed) << c.name;
        EXPECT_EQ(*removed, c.want) << c.name;
    }
    auto inside = remove_sound_file(dir.path() / "sounds", "../outside");
    ASSERT_TRUE(inside);
    EXPECT_FALSE(*inside) << "a path is cut to its last component";
    EXPECT_TRUE(fs::exists(dir.path() / "outside.wav"));
    EXPECT_TRUE(fs::exists(dir.path() / "Closed.wav"));
}

// Whoever owns the folder the sounds folder lies in (Asterisk's group, in the guide) swaps it for
// a link to a folder of root's: the sounds are neither listed, stored nor removed there.
TEST(Sounds, AFolderSwappedForALinkIsNeitherListedWrittenNorEmptied) {
    TempDir dir;
    const fs::path roots = dir.path() / "roots";
    dir.write("roots/closed.wav", "root's own file");
    const fs::path shared = dir.path() / "asterisk";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(0777));
    fs::create_directory_symlink(roots, shared / "sounds");

    EXPECT_TRUE(read_sounds(shared / "sounds").empty());
    auto removed = remove_sound_file(shared / "sounds", "closed");
    ASSERT_FALSE(removed) << "a link is refused, not taken for a missing folder";
    EXPECT_NE(removed.error().text().find((shared / "sounds").string()), std::string::npos) << removed.error().text();
    EXPECT_FALSE(save_sound(shared / "sounds", "Opened", make_wav({.data = pcm16({1, 2})})));
    EXPECT_EQ(files_in(roots), (std::vector<std::string>{"closed.wav"}));
    EXPECT_EQ(read_file(roots / "closed.wav"), "root's own file");
}

TEST(SoundAudio, MixingAndResampling) {
    const std::vector<float> samples{1, 2, 3, 4, 5};
    EXPECT_EQ(chunk_levels(samples, 2), (std::vector<float>{1.5f, 3.5f, 5.0f})) << "a short last chunk";
    EXPECT_EQ(chunk_levels(samples, 1), samples);
    EXPECT_TRUE(chunk_levels({}, 2).empty());

    const std::vector<float> mono{0, 1, 2, 3};
    EXPECT_EQ(resample_linear(mono, 1.5, 3), (std::vector<float>{0.0f, 1.5f, 3.0f}));
    EXPECT_EQ(resample_linear(mono, 0.5, 8), (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3}))
        << "the last sample has no next one and stands alone";
}

}  // namespace
}  // namespace quolix::asterisk
