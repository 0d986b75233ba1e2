/*
 * Builds small zip archives in a temporary directory and checks what open_3cx_backup and
 * read_backup_recording make of them: the configuration text, the member names in archive order,
 * one recording's bytes, or a refusal. Most opening cases sit in a table whose rows give the
 * members, the expected outcome and, where needed, a false declared size or a passphrase; one loop
 * writes, alters, opens and compares. The wording of the refusals is part of what is checked, so a
 * message changed in the reader has to change here too.
 */
#include "moving/3cx_backup.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace quolix::moving {
namespace {

using testing::TempDir;
using testing::ZipMember;
using testing::write_zip;
using testing::zip_file;

// This has to stay constexpr: 300 * mib initialises the 32-bit size of a Patch inside braces,
// which the language allows only for a constant that fits. 300 * 1,048,576 is 314,572,800, well
// below 2^32.
constexpr std::size_t mib = std::size_t{1} << 20;
const std::string config = "<PhoneSystem/>";

// The megabytes are written out by the callers, 200 for the configuration and 20 for a recording,
// and not worked out from the limits, so a changed limit has to be changed there as well.
std::string too_big(std::string_view name, int megabytes) {
    return fmt::format("{} is more than {} MB once unpacked, which is not a 3CX backup this can read", name, megabytes);
}

// What a case expects: the configuration and names, or a refusal (whole, or its beginning
// where a library's description follows). "{path}" stands for the archive's path.
struct Want {
    // A field left unset is not compared: the link case sets only the names, the case at the limit
    // only the configuration.
    std::optional<std::string> configuration;
    std::optional<std::vector<std::string>> names;
    // Empty means that the archive must open; the loop goes by this field alone to choose which
    // checks to run.
    std::string refusal;
    bool refusal_is_prefix = false;
};

// The size to state for a member once the archive is written, so that the stated size and the
// packed data disagree.
struct Patch {
    std::string name;
    std::uint32_t size;
};

// The rows fill this by position, so the order of the fields matters. The last two may be left
// off, but a row with a passphrase and no patch has to put std::nullopt between.
struct Case {
    const char* name;
    std::vector<ZipMember> members;
    Want want;
    std::optional<Patch> patch;
    std::optional<std::string> passphrase;
};

TEST(Open3cxBackup, FindsTheConfigurationAndListsTheMembersWithinItsLimits) {
    TempDir dir;
    // The link case stores this path as its member's content, which makes this file the link's
    // target.
    const auto secret = dir.write("outside.txt", "SECRET-OUTSIDE-CONTENT");
    const std::string no_configuration =
        "{path} has no <digits>Db.xml at its root, so it is not a 3CX backup with the configuration in it";
    const std::string not_text = " is not text, so it is not the configuration";

    // Both the declared and the real size count. The 14 bytes of config declared as 300 MiB are
    // refused as too big; 201 MiB declared as 1024 bytes are refused for unpacking past that, and
    // 99Db.xml behind them is not taken instead. 200 copies of 1 MiB are exactly the limit and
    // still pass. The UTF-16 text is given its length, 10, because its zero bytes would otherwise
    // end the string early.
    const std::vector<Case> cases = {
        {"the root's configuration, not the decoys in folders and certificates",
         {zip_file("Certificates/1Db.xml", "certificate"), zip_file("Backup/12Db.xml", "decoy"),
          zip_file("12Db.xml", config), zip_file("certificates/x", "kept"), zip_file("Recordings/a.wav", "RIFF")},
         {.configuration = config,
          .names = std::vector<std::string>{"Backup/12Db.xml", "12Db.xml", "certificates/x", "Recordings/a.wav"}}},
        {"the first of two configurations",
         {zip_file("12Db.xml", "first"), zip_file("34Db.xml", "second")},
         {.configuration = "first", .names = std::vector<std::string>{"12Db.xml", "34Db.xml"}}},
        {"names that are almost a configuration",
         {zip_file("Db.xml", config), zip_file("12db.xml", config), zip_file("12Db.XML", config),
          zip_file("12aDb.xml", config), zip_file("12Db.xml.bak", config), zip_file(" 12Db.xml", config)},
         {.refusal = no_configuration}},
        {"names in UTF-8, as a German office writes them",
         {zip_file("12Db.xml", config), zip_file("httpprompts/Buchhaltung Menü.wav", "RIFF"),
          zip_file("Recordings/Grüße aus Köln.wav", "RIFF")},
         {.configuration = config,
          .names = std::vector<std::string>{"12Db.xml", "httpprompts/Buchhaltung Menü.wav", "Recordings/Grüße aus Köln.wav"}}},
        {"hostile names are only texts",
         {zip_file("../12Db.xml", config), zip_file("/abs/12Db.xml", config), zip_file("./12Db.xml", config)},
         {.refusal = no_configuration}},
        {"hostile names are listed as they stand",
         {zip_file("../../etc/x", "x"), zip_file("/abs", "y"), zip_file("7Db.xml", config)},
         {.configuration = config, .names = std::vector<std::string>{"../../etc/x", "/abs", "7Db.xml"}}},
        {"a link is never followed",
         {ZipMember{.name = "12Db.xml", .content = secret.string(), .kind = ZipMember::Kind::symlink}},
         {.names = std::vector<std::string>{"12Db.xml"}}},
        {"exactly the limit is read",
         {zip_file("12Db.xml", std::string(mib, ' '), 200)},
         {.configuration = std::string(configuration_limit, ' ')}},
        {"more declared than the limit",
         {zip_file("12Db.xml", config)},
         {.refusal = too_big("12Db.xml", 200)},
         Patch{"12Db.xml", 300 * mib}},
        {"1 KiB declared for more than the limit, and a second configuration after it",
         {zip_file("12Db.xml", std::string(mib, ' '), 201), zip_file("99Db.xml", config)},
         {.refusal = "12Db.xml unpacks to more than the 1024 bytes the zip declares for it, so the zip is damaged or "
                     "made to mislead, and it is not a 3CX backup this can read"},
         Patch{"12Db.xml", 1024}},
        {"Latin-1", {zip_file("12Db.xml", "<PhoneSystem>M\xfcller</PhoneSystem>")}, {.refusal = "12Db.xml" + not_text}},
        {"UTF-16 with its byte-order mark",
         {zip_file("12Db.xml", std::string("\xff\xfe<\0P\0/\0>\0", 10))},
         {.refusal = "12Db.xml" + not_text}},
        {"an encrypted configuration",
         {zip_file("12Db.xml", config)},
         {.refusal = "could not read 12Db.xml: ", .refusal_is_prefix = true},
         std::nullopt,
         "passphrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / "backup.zip";
        // Each case overwrites the same backup.zip, which is why the listing after the loop
        // expects just two files.
        write_zip(path, c.members, c.passphrase);
        // This must follow the writing, since it alters the finished archive, and precede the
        // opening.
        if (c.patch) testing::patch_declared_size(path, c.patch->name, c.patch->size);
        const auto backup = open_3cx_backup(path.string());
        if (!c.want.refusal.empty()) {
            ASSERT_FALSE(backup.ok());
            // The backup is named by its file name: the folder it is kept in is the service's own.
            const std::string want = replace_all(c.want.refusal, "{path}", "backup.zip");
            if (c.want.refusal_is_prefix) {
                EXPECT_TRUE(starts_with(backup.error().text(), want)) << backup.error().text();
                EXPECT_GT(backup.error().text().size(), want.size()) << "the reader's description follows";
            } else {
                EXPECT_EQ(backup.error().text(), want);
            }
            continue;
        }
        ASSERT_TRUE(backup.ok()) << backup.error().text();
        // Compared as a bool because EXPECT_EQ would print both texts on a mismatch, and one case
        // holds 200 MiB.
        if (c.want.configuration) EXPECT_TRUE(backup->configuration == *c.want.configuration);
        if (c.want.names) EXPECT_EQ(backup->member_names, *c.want.names);
        // This is what the link case rests on, as its configuration is not compared otherwise:
        // following the link would bring in the text of outside.txt.
        EXPECT_EQ(backup->configuration.find("SECRET-OUTSIDE-CONTENT"), std::string::npos);
    }
    // Nothing was written beside the archives.
    EXPECT_EQ(testing::files_in(dir.path()), (std::vector<std::string>{"backup.zip", "outside.txt"}));
}

// A file that is not there gives the system's own reason, while a text file and a file of zero
// bytes can be opened but are no zip. For those two only the beginning of the message is fixed,
// because a description follows it.
TEST(Open3cxBackup, RefusesWhatIsNoReadableZip) {
    TempDir dir;
    const std::string missing = (dir.path() / "none.zip").string();
    const auto missing_result = open_3cx_backup(missing);
    ASSERT_FALSE(missing_result.ok());
    // Each is named by its file name alone.
    EXPECT_EQ(missing_result.error().text(), "could not read none.zip: No such file or directory");

    const auto text = dir.write("notes.zip", "these are notes, not a zip\n");
    const auto text_result = open_3cx_backup(text.string());
    ASSERT_FALSE(text_result.ok());
    const std::string want = "notes.zip is not a zip: ";
    EXPECT_TRUE(starts_with(text_result.error().text(), want)) << text_result.error().text();
    EXPECT_GT(text_result.error().text().size(), want.size());

    const auto empty = dir.write("empty.zip", "");
    const auto empty_result = open_3cx_backup(empty.string());
    ASSERT_FALSE(empty_result.ok());
    EXPECT_TRUE(starts_with(empty_result.error().text(), "empty.zip is not a zip: ")) << empty_result.error().text();
}

TEST(ReadBackupRecording, ReadsOneMemberByItsExactNameWithinItsLimit) {
    TempDir dir;
    const auto path = dir.path() / "backup.zip";
    // long.wav is 20 copies of 1 MiB, 20,971,520 bytes and exactly recording_limit; longer.wav has
    // one byte more. A comparison in the reader that is off by one fails on one of them.
    write_zip(path, {zip_file("12Db.xml", config), zip_file("Recordings/welcome.wav", "RIFF-welcome"),
                     zip_file("Recordings/long.wav", std::string(mib, 'x'), 20),
                     zip_file("Recordings/longer.wav", std::string(recording_limit + 1, 'x')),
                     zip_file("Certificates/key.pem", "KEY"), zip_file("httpprompts/Öffnungszeiten Menü.wav", "RIFF-menu")});

    const auto welcome = read_backup_recording(path.string(), "Recordings/welcome.wav");
    ASSERT_TRUE(welcome.ok()) << welcome.error().text();
    EXPECT_EQ(*welcome, "RIFF-welcome");
    const auto umlauts = read_backup_recording(path.string(), "httpprompts/Öffnungszeiten Menü.wav");
    ASSERT_TRUE(umlauts.ok()) << umlauts.error().text();
    EXPECT_EQ(*umlauts, "RIFF-menu");
    const auto at_limit = read_backup_recording(path.string(), "Recordings/long.wav");
    ASSERT_TRUE(at_limit.ok()) << at_limit.error().text();
    EXPECT_EQ(at_limit->size(), recording_limit);

    // The first and the last row name the same absent none.zip. The certificate is refused for its
    // name and the recording for the missing file, which shows that the name is judged before the
    // archive is opened.
    struct Refused {
        const char* name;
        std::string path;
        std::string member;
        std::string want;
        bool prefix = false;
    } refused[] = {
        {"a certificate, without opening the archive", (dir.path() / "none.zip").string(), "Certificates/key.pem",
         "that is a certificate, not a recording"},
        {"a certificate in the archive", path.string(), "Certificates/key.pem", "that is a certificate, not a recording"},
        {"a member that is not there", path.string(), "Recordings/missing.wav",
         "Recordings/missing.wav is not in backup.zip: ", true},
        {"a name differing in case", path.string(), "recordings/welcome.wav", "recordings/welcome.wav is not in backup.zip: ",
         true},
        {"20 MiB and one byte", path.string(), "Recordings/longer.wav", too_big("Recordings/longer.wav", 20)},
        {"no archive there", (dir.path() / "none.zip").string(), "Recordings/welcome.wav",
         "could not read none.zip: No such file or directory"},
    };
    for (const auto& c : refused) {
        const auto result = read_backup_recording(c.path, c.member);
        // A row that unexpectedly succeeds ends the whole test, so the rows after it do not run.
        ASSERT_FALSE(result.ok()) << c.name;
        if (c.prefix) {
            EXPECT_TRUE(starts_with(result.error().text(), c.want)) << c.name << ": " << result.error().text();
        } else {
            EXPECT_EQ(result.error().text(), c.want) << c.name;
        }
    }
}

}  // namespace
}  // namespace quolix::moving
