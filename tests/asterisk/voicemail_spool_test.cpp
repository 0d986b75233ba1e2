/*
 * Builds small voicemail spools in temporary directories and checks what the spool functions list,
 * read, copy and remove there. Mailboxes lie under quolix/<extension>/<folder>, and a message is a
 * .txt description with optional audio of the same stem beside it. A scan yields an extension and
 * an id, and "extension/id" is the reference that reading, copying and removing take. Those three
 * keep two outcomes apart: an error means the file system got in the way, while an empty or false
 * value inside a successful result means there was nothing to act on. Many tests therefore check
 * the outer result first and the value after it.
 */
#include "asterisk/voicemail_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/temp_dir.hpp"

namespace quolix::asterisk {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_file;
using testing::TempDir;

// The fixed origdate and duration=7 are relied on by the full comparison in the tree test. The
// caller goes in verbatim, so a newline inside it adds a line to the description. Without a msg_id
// the line "msg_id=" still stands, with an empty value.
std::string description(std::string_view callerid, std::int64_t origtime, std::string_view msg_id = "") {
    return fmt::format("[message]\ncallerid={}\norigdate=Mon Jan  1 10:00:00 AM CET 2024\norigtime={}\nmsg_id={}\nduration=7\n",
                       callerid, origtime, msg_id);
}

// Joins each message into the reference form, such as "103/Work-msg0001", and keeps the order, so
// a single comparison checks both the selection and the sorting.
std::vector<std::string> listed(const std::vector<VoicemailMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.extension + "/" + m.id);
    return out;
}

// The id is cut at its first hyphen, so "Old-msg-0003" gives folder Old and stem "msg-0003". The
// cut counts only when the part before it is non-empty and free of blanks, dots, slashes and
// non-ASCII letters; otherwise the whole id, hyphen included, is a stem in INBOX.
TEST(SplitMessageId, FolderAndStem) {
    struct Case {
        const char* id;
        MessageId want;
    };
    const Case cases[] = {
        {"msg0003", {"INBOX", "msg0003"}},
        {"Old-msg0003", {"Old", "msg0003"}},
        {"Work2-msg0001", {"Work2", "msg0001"}},
        {"Old-msg-0003", {"Old", "msg-0003"}},
        {"-msg1", {"INBOX", "-msg1"}},
        {"Ol d-msg1", {"INBOX", "Ol d-msg1"}},
        {"../Old-msg1", {"INBOX", "../Old-msg1"}},
        {"Ölder-msg1", {"INBOX", "Ölder-msg1"}},
        {"", {"INBOX", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_message_id(c.id), c.want) << c.id;
}

TEST(ReadTxtField, FirstLineWithTheKeyUntrimmed) {
    // Mixes line endings on purpose. The second origtime shows that the first one wins, and the
    // last line has no newline, so its carriage return belongs to the value.
    const std::string text = "[message]\r\norigtime=17\r\ncallerid= \"Anna\" <11> \nmsg_id=\norigtime=99\nlast=x\r";
    EXPECT_EQ(read_txt_field(text, "origtime"), "17") << "the \\r before \\n is not part of the line";
    EXPECT_EQ(read_txt_field(text, "callerid"), " \"Anna\" <11> ");
    EXPECT_EQ(read_txt_field(text, "msg_id"), "");
    EXPECT_EQ(read_txt_field(text, "last"), "x\r") << "a \\r without \\n after it stays";
    EXPECT_EQ(read_txt_field(text, "orig"), "") << "the key must be followed by =";
    EXPECT_EQ(read_txt_field(text, "message"), "");
    EXPECT_EQ(read_txt_field(text, "duration"), "");
}

// A number counts only when the whole value is one: "2 " with a trailing blank gives 0, not 2.
// 9223372036854775808 is one above INT64_MAX and also falls back to 0 instead of being clamped,
// while the same digits with a minus sign just fit. The accepted "+12" matters when changing the
// parser, since std::from_chars alone refuses a leading plus.
TEST(ScanMessages, DescriptionFieldsAndTheirDefaults) {
    struct Case {
        const char* name;
        std::string text;
        std::string caller;
        std::int64_t origtime;
        std::int64_t duration;
        std::string msg_id;
    };
    const Case cases[] = {
        {"all fields", "callerid=\"Anna\" <0301>\norigtime=1700000000\nduration=42\nmsg_id=1700000000-00000001\n",
         "\"Anna\" <0301>", 1700000000, 42, "1700000000-00000001"},
        {"empty caller", "callerid=\norigtime=5\n", "unknown caller", 5, 0, ""},
        {"no caller, no origtime", "duration=3\n", "unknown caller", 0, 3, ""},
        {"carriage returns", "callerid=11\r\norigtime=8\r\nduration=2\r\n", "11", 8, 2, ""},
        {"leading blank is not a number", "origtime= 8\nduration=2 \n", "unknown caller", 0, 0, ""},
        {"plus and minus signs", "origtime=-8\nduration=+12\n", "unknown caller", -8, 12, ""},
        {"too large for 64 bits", "origtime=9223372036854775808\nduration=9223372036854775807\n", "unknown caller",
         0, INT64_MAX, ""},
        {"smallest 64-bit number", "origtime=-9223372036854775808\n", "unknown caller", INT64_MIN, 0, ""},
        {"decimal point and lone sign", "origtime=1.5\nduration=-\n", "unknown caller", 0, 0, ""},
        {"first of two lines wins", "origtime=1\norigtime=2\n", "unknown caller", 1, 0, ""},
    };
    for (const auto& c : cases) {
        // A fresh spool for each case, so the single message found can only come from this case's
        // text.
        TempDir root;
        root.write("quolix/101/INBOX/msg0000.txt", c.text);
        auto messages = scan_messages(root.path());
        // Must be an ASSERT: the lines below index messages[0], which does not exist in an empty
        // list.
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].caller, c.caller) << c.name;
        EXPECT_EQ(messages[0].origtime, c.origtime) << c.name;
        EXPECT_EQ(messages[0].duration, c.duration) << c.name;
        EXPECT_EQ(messages[0].msg_id, c.msg_id) << c.name;
    }
}

// Entries that must be left out mostly carry high times, 995 to 999, so one listed by mistake
// would show up at the front of the result.
TEST(ScanMessages, TreeOfMailboxesNewestFirstAndWhatIsLeftOut) {
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.txt", description("\"Anna\" <11>", 300, "a"));
    root.write("quolix/101/INBOX/msg0000.wav", "RIFF");
    root.write("quolix/101/Old/msg0000.txt", description("12", 100));
    // A complete description, left out only because of the folder it lies in.
    root.write("quolix/101/tmp/msg0000.txt", description("12", 999));
    // The description suffix is matched by case, unlike the audio suffix, where both .wav and .WAV
    // are found.
    root.write("quolix/101/INBOX/msg0001.TXT", description("12", 998));
    root.write("quolix/101/INBOX/msg0002.wav", "RIFF");  // audio without description
    root.write("quolix/101/INBOX/msg0003.txt", "callerid=M\xfcller\norigtime=997\n");  // not UTF-8
    // Nothing stands before the suffix, so there is no stem to form an id from. std::filesystem
    // also sees ".txt" as a stem without an extension.
    root.write("quolix/101/INBOX/.txt", description("12", 996));
    root.write("quolix/101/INBOX/msg0004.txt/inner", "a directory named like a description");
    root.write("quolix/101/greeting.txt", description("12", 995));  // a file where folders are
    root.write("quolix/102/INBOX/msg0007.txt", description("13", 200));
    root.write("quolix/103/Work/msg0001.txt", description("14", 200));
    root.write("quolix/not-a-mailbox", "plain file");
    // Only the quolix folder is scanned: with origtime 400 this message would otherwise come
    // first.
    root.write("elsewhere/INBOX/msg0000.txt", description("15", 400));
    root.write("linked/msg0005.txt", description("16", 150));
    // A folder linked into a mailbox is never read through: a link may name any folder.
    fs::create_directory_symlink(root.path() / "linked", root.path() / "quolix/102/Family");
    // A mailbox name that is not UTF-8 is still listed, with the bad byte replaced by U+FFFD (EF
    // BF BD in the expected list). Bad bytes in the description, as in msg0003 above, drop the
    // message instead.
    root.write(std::string("quolix/10\xff/INBOX/msg0000.txt"), description("17", 50));

    // The two messages with origtime 200 test the tie: 103 stands before 102 because extensions
    // also sort descending. The linked message, origtime 150, would stand between 102/msg0007 and
    // 101/Old-msg0000.
    auto messages = scan_messages(root.path());
    EXPECT_EQ(listed(messages), (std::vector<std::string>{"101/msg0000", "103/Work-msg0001", "102/msg0007",
                                                          "101/Old-msg0000", "10\xef\xbf\xbd/msg0000"}))
        << "newest first; equal origtime by extension, then id, descending";

    ASSERT_FALSE(messages.empty());
    // An INBOX message has an id without a folder prefix, while other folders put theirs in front,
    // as in "Old-msg0000".
    const VoicemailMessage want{.extension = "101", .id = "msg0000", .caller = "\"Anna\" <11>",
                                .origdate = "Mon Jan  1 10:00:00 AM CET 2024", .msg_id = "a", .origtime = 300,
                                .duration = 7};
    EXPECT_EQ(messages[0], want);
}

TEST(ScanMessages, APipeWhereAMessageBelongsIsSkippedNotWaitedFor) {
    // Nobody ever writes into these pipes: reading one would wait for ever.
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.txt", description("11", 300));
    root.write("quolix/101/INBOX/msg0002.txt", description("12", 100));
    // A plain blocking open of a pipe for reading waits until a writer opens it, so a regression
    // here shows up as a hanging test, not as a failed check.
    ASSERT_EQ(::mkfifo((root.path() / "quolix/101/INBOX/msg0001.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root.path() / "quolix/101/INBOX/msg0002.wav").c_str(), 0600), 0);

    auto messages = scan_messages(root.path());
    ASSERT_EQ(messages.size(), 2u) << "the pipe is left out and the rest of the folder listed";
    EXPECT_EQ(messages[0].id, "msg0000");
    EXPECT_EQ(messages[1].id, "msg0002");

    // The message exists and its audio name is taken by something unreadable, so this is an error
    // and not the empty value that stands for no audio.
    auto audio = read_message_audio(root.path(), "101/msg0002");
    ASSERT_FALSE(audio);
    EXPECT_EQ(audio.error().text(), "not a regular file");
}

// An empty root, a root that does not exist and a plain file in place of the context folder all
// give an empty list, with no failure for the caller to handle.
TEST(ScanMessages, MissingOrEmptySpoolGivesNothing) {
    TempDir root;
    EXPECT_TRUE(scan_messages(root.path()).empty());
    EXPECT_TRUE(scan_messages(root.path() / "no-such-folder").empty());
    root.write("quolix", "a file where the context folder should be");
    EXPECT_TRUE(scan_messages(root.path()).empty());
}

// The text before the first slash is the extension, and the rest is split into folder and stem.
// "101/Old-msg0000" thus reads Old/msg0000.wav in mailbox 101. The lower-case suffix is tried
// before the upper-case one.
TEST(ReadMessageAudio, ReferencesStayInsideTheirMailbox) {
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.WAV", "upper-case audio");
    root.write("quolix/101/INBOX/msg0001.wav", "inbox audio");
    root.write("quolix/101/INBOX/msg0001.WAV", "the other spelling");
    root.write("quolix/101/Old/msg0000.wav", "old audio");
    root.write("quolix/101/Old/msg0002.txt", "description without audio");
    // Three files named secret.wav lie at different depths with different contents, so the text
    // returned tells which level a climbing reference reached.
    root.write("quolix/101/INBOX/secret.wav", "inside the mailbox");
    root.write("quolix/secret.wav", "outside the mailbox");
    root.write("secret.wav", "outside the spool");

    struct Case {
        const char* name;
        std::string reference;
        std::optional<std::string> want;
    };
    // A stem that is a path is reduced to its last component: "101/../../secret" becomes secret in
    // the INBOX of 101. An extension is not reduced: "../101/msg0000" has the extension ".." and
    // finds nothing. The NUL case needs its explicit length of 11, since a plain literal would end
    // after the two dots.
    const Case cases[] = {
        {"only the upper-case suffix exists", "101/msg0000", "upper-case audio"},
        {"lower-case suffix first", "101/msg0001", "inbox audio"},
        {"another folder", "101/Old-msg0000", "old audio"},
        {"description without audio", "101/Old-msg0002", std::nullopt},
        {"no slash", "101msg0000", std::nullopt},
        {"no such mailbox", "102/msg0000", std::nullopt},
        {"the extension ends at the first slash", "../101/msg0000", std::nullopt},
        {"extension of one dot", "./msg0000", std::nullopt},
        {"extension that climbs", "..", std::nullopt},
        {"climbing extension part", "../msg0000", std::nullopt},
        {"stem that is a path", "101/../../secret", "inside the mailbox"},
        {"stem with trailing slash", "101/msg0001/", "inbox audio"},
        {"stem that climbs", "101/..", std::nullopt},
        {"empty stem", "101/", std::nullopt},
        {"empty extension", "/msg0000", std::nullopt},
        {"NUL byte in the extension", std::string("..\0x/secret", 11), std::nullopt},
    };
    for (const auto& c : cases) {
        auto audio = read_message_audio(root.path(), c.reference);
        // Refused references are successes with an empty value, so an error fails the test for
        // these cases too. The streamed text is evaluated only on failure, which is why error()
        // may be called there.
        ASSERT_TRUE(audio) << c.name << ": " << audio.error().text();
        EXPECT_EQ(*audio, c.want) << c.name;
    }

    root.write("quolix/101/INBOX/msg0009.wav/inner", "a directory where the audio should be");
    auto unreadable = read_message_audio(root.path(), "101/msg0009");
    ASSERT_FALSE(unreadable) << "an audio file that cannot be read is an error, not a missing message";
    EXPECT_EQ(unreadable.error().kind(), Error::Kind::io);
}

// The description decides whether there is a message to remove. Both audio spellings go with it,
// and the result is true only when there was one.
TEST(RemoveMessageFiles, RemovesEverySpellingOrNothing) {
    TempDir root;
    fs::path old = root.path() / "quolix/101/Old";
    root.write("quolix/101/Old/msg0003.txt", description("11", 1));
    root.write("quolix/101/Old/msg0003.wav", "a");
    root.write("quolix/101/Old/msg0003.WAV", "b");
    root.write("quolix/101/Old/msg0004.wav", "audio without description");
    root.write("quolix/101/Old/msg0005.txt", description("11", 1));
    root.write("quolix/101/INBOX/msg0003.txt", description("11", 1));

    auto removed = remove_message_files(root.path(), "101/Old-msg0003");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    EXPECT_EQ(files_in(old), (std::vector<std::string>{"msg0004.wav", "msg0005.txt"}));
    EXPECT_TRUE(fs::exists(root.path() / "quolix/101/INBOX/msg0003.txt")) << "the other folder is untouched";

    struct Case {
        const char* name;
        const char* reference;
    };
    // These give false inside a successful result, so asking again for a message already removed
    // is no error. msg0004 keeps its audio because it has no description.
    const Case nothing[] = {
        {"already gone", "101/Old-msg0003"},
        {"no description", "101/Old-msg0004"},
        {"no slash", "101Old-msg0005"},
        {"climbing stem", "101/Old-.."},
    };
    for (const auto& c : nothing) {
        auto again = remove_message_files(root.path(), c.reference);
        ASSERT_TRUE(again) << c.name;
        EXPECT_FALSE(*again) << c.name;
    }
    EXPECT_EQ(files_in(old), (std::vector<std::string>{"msg0004.wav", "msg0005.txt"})) << "nothing removed";

    auto only_description = remove_message_files(root.path(), "101/Old-msg0005");
    ASSERT_TRUE(only_description);
    EXPECT_TRUE(*only_description) << "a message without audio is removed too";

    root.write("quolix/101/INBOX/msg0006.txt", description("11", 1));
    // The directory stands at the lower-case audio name, which is tried before the .WAV and the
    // description. Since the description survives the failure, the message can still be found and
    // its removal tried again.
    root.write("quolix/101/INBOX/msg0006.wav/inner", "a directory that unlink refuses");
    root.write("quolix/101/INBOX/msg0006.WAV", "b");
    auto failed = remove_message_files(root.path(), "101/msg0006");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), Error::Kind::io);
    EXPECT_TRUE(fs::exists(root.path() / "quolix/101/INBOX/msg0006.WAV")) << "the files after the failure stay";
    EXPECT_TRUE(fs::exists(root.path() / "quolix/101/INBOX/msg0006.txt"));
}

TEST(CopyMessage, IntoTheNextFreeSlot) {
    TempDir root;
    const std::string text = description("\"Anna\" <11>", 1700000000, "keep-me");
    root.write("quolix/101/INBOX/msg0000.txt", text);
    root.write("quolix/101/INBOX/msg0000.WAV", "the audio");
    // A slot is free only when neither its audio nor its description exists. Number 0 is taken by
    // one and number 1 by the other, so the copy must land in msg0002.
    root.write("quolix/102/INBOX/msg0000.wav", "taken by audio");
    root.write("quolix/102/INBOX/msg0001.txt", "taken by a description without audio");
    ::chmod((root.path() / "quolix/101/INBOX/msg0000.WAV").c_str(), 0640);

    // A target that is not made of plain ASCII digits is refused with false, not with an error: a
    // letter, an empty name, a path and Arabic-Indic digits are tried.
    auto refused = copy_message(root.path(), "101/msg0000", "10a");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    for (const char* target : {"", "../102", "١٠٢"}) {
        auto odd = copy_message(root.path(), "101/msg0000", target);
        ASSERT_TRUE(odd && !*odd) << target;
    }
    auto no_message = copy_message(root.path(), "101/msg0001", "102");
    ASSERT_TRUE(no_message && !*no_message);
    // Comparing the whole context folder shows that the refused calls left no new mailbox folder
    // either.
    EXPECT_EQ(files_in(root.path() / "quolix"), (std::vector<std::string>{"101", "102"})) << "nothing created";

    auto copied = copy_message(root.path(), "101/msg0000", "102");
    ASSERT_TRUE(copied) << copied.error().text();
    EXPECT_TRUE(*copied);
    fs::path inbox = root.path() / "quolix/102/INBOX";
    EXPECT_EQ(read_file(inbox / "msg0002.wav"), "the audio") << "always the lower-case suffix";
    EXPECT_EQ(read_file(inbox / "msg0002.txt"), text) << "the description unchanged, msg_id included";
    EXPECT_EQ(fs::status(inbox / "msg0002.wav").permissions(), fs::perms(0640)) << "permission bits copied";

    auto into_new = copy_message(root.path(), "101/msg0000", "103");
    ASSERT_TRUE(into_new && *into_new);
    for (const char* made : {"quolix/103", "quolix/103/INBOX"}) {
        struct stat info {};
        ASSERT_EQ(::stat((root.path() / made).c_str(), &info), 0);
        // The mask drops the file type bits. Equality asks for the exact mode whatever the umask:
        // one of 022 would cut a plain mkdir with 0770 down to 0750. The leading 2 is the
        // set-group-ID bit, which on Linux hands the directory's group on to what is created
        // inside.
        EXPECT_EQ(info.st_mode & 07777, 02770u) << made;
    }
    EXPECT_EQ(files_in(root.path() / "quolix/103/INBOX"), (std::vector<std::string>{"msg0000.txt", "msg0000.wav"}));
    // The four are 101/msg0000, 102/msg0001, 102/msg0002 and 103/msg0000. The audio alone in
    // 102/msg0000 has no description and does not count.
    EXPECT_EQ(scan_messages(root.path()).size(), 4u) << "the copies are messages of their own";
}

// truncate -s grows a message's audio to gigabytes that take no room on the disk: its copy into
// another mailbox takes none either.
TEST(CopyMessage, TheHolesOfTheAudioStayHoles) {
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.txt", description("11", 1));
    const fs::path audio = root.write("quolix/101/INBOX/msg0000.wav", "RIFF and a little audio");
    // The cast comes first so that the product is computed as off_t: 2 GiB is 2147483648, one more
    // than a 32-bit int holds.
    const off_t size = off_t{2} * 1024 * 1024 * 1024;
    // Growing the file leaves a hole after the 23 bytes written, so almost none of the 2 GiB is
    // stored.
    ASSERT_EQ(::truncate(audio.c_str(), size), 0);
    auto copied = copy_message(root.path(), "101/msg0000", "102");
    ASSERT_TRUE(copied && *copied) << (copied ? "not copied" : copied.error().text());
    struct stat copy {};
    ASSERT_EQ(::stat((root.path() / "quolix/102/INBOX/msg0000.wav").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, size);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system. The bound
    // of 1 MiB leaves room for the first blocks but not for written-out zeros.
    EXPECT_LT(copy.st_blocks * 512, 1024 * 1024) << "the copy takes the room the audio takes, not its holes";
    // Reads back just the 23 bytes of real audio, to avoid loading 2 GiB into memory.
    std::string head(23, '\0');
    const int fd = ::open((root.path() / "quolix/102/INBOX/msg0000.wav").c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, head.data(), head.size()), 23);
    ::close(fd);
    EXPECT_EQ(head, "RIFF and a little audio");
}

// Audio without a description is an io error here, whereas a message with neither file gives false
// in the test above.
TEST(CopyMessage, FailedCopyAndFullMailboxLeaveNothingBehind) {
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.wav", "audio whose description is missing");
    auto failed = copy_message(root.path(), "101/msg0000", "102");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), Error::Kind::io);
    EXPECT_TRUE(files_in(root.path() / "quolix/102/INBOX").empty()) << "both new files removed again";

    root.write("quolix/101/INBOX/msg0000.txt", description("11", 1));
    fs::path full = root.path() / "quolix/104/INBOX";
    fs::create_directories(full);
    // Fills msg0000 to msg9999, the whole range of four-digit numbers. Empty descriptions are
    // enough, since a slot counts as taken by either file.
    for (int n = 0; n < 10000; ++n) {
        int fd = ::open((full / fmt::format("msg{:04}.txt", n)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto no_room = copy_message(root.path(), "101/msg0000", "104");
    ASSERT_FALSE(no_room);
    EXPECT_EQ(no_room.error().text(), "mailbox is full");
    EXPECT_EQ(files_in(full).size(), 10000u);
    EXPECT_FALSE(fs::exists(full / "msg0000.wav"));
}

// A member of Asterisk's group may write the spool: links planted at a message's audio or at a
// mailbox are never read through, and a reader takes no more than its bound.
TEST(ReadMessageAudio, NeverThroughALinkAndWithinItsBound) {
    TempDir root;
    TempDir elsewhere;
    const fs::path secret = elsewhere.write("root-only/secret.key", "root's key");
    root.write("quolix/101/INBOX/msg0000.txt", description("11", 1));
    fs::create_symlink(secret, root.path() / "quolix/101/INBOX/msg0000.wav");
    elsewhere.write("root-only/INBOX/msg0000.wav", "root's audio");
    fs::create_directory_symlink(elsewhere.path() / "root-only", root.path() / "quolix/102");
    // Finding nothing and reporting an error are both accepted. What matters is that "root's",
    // which begins both planted texts, does not come back as audio or inside the error text.
    for (const char* reference : {"101/msg0000", "102/msg0000"}) {
        auto audio = read_message_audio(root.path(), reference);
        if (audio) {
            EXPECT_EQ(*audio, std::nullopt) << reference;
        } else {
            EXPECT_EQ(audio.error().text().find("root's"), std::string::npos);
        }
    }

    root.write("quolix/103/INBOX/msg0000.wav", std::string(2000, 'a'));
    // Audio over the bound is refused whole instead of being cut to 1000 bytes. The bound is
    // inclusive: 2000 bytes pass with a bound of 2000.
    auto bounded = read_message_audio(root.path(), "103/msg0000", 1000);
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().text(), "larger than 1000 bytes");
    auto whole = read_message_audio(root.path(), "103/msg0000", 2000);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->size(), 2000u);
}

// Somebody in Asterisk's group swaps the claimed description's name for a link to a file of root's
// while the audio is copied: the description goes into a new file of the mailbox, never through it.
TEST(CopyMessage, TheDescriptionIsNeverWrittenThroughTheClaimedName) {
    TempDir root;
    TempDir elsewhere;
    const fs::path secret = elsewhere.write("root-only.conf", "root's settings\n");
    fs::permissions(secret, fs::perms(0600));
    const std::string text = description("attacker's line\nmore", 1700000000, "keep-me");
    root.write("quolix/101/INBOX/msg0000.txt", text);
    root.write("quolix/101/INBOX/msg0000.wav", "the audio");
    // Mailbox 102 does not exist yet, so the copy takes slot 0 and the name to swap is known in
    // advance.
    const fs::path claimed = root.path() / "quolix/102/INBOX/msg0000.txt";
    // The callback runs inside the copy, once the description's name is claimed and before its
    // text is in place. Writing to the claimed path by name at that point would follow the new
    // link and overwrite the file in the other directory.
    auto copied = copy_message(root.path(), "101/msg0000", "102", [&] {
        fs::remove(claimed);
        fs::create_symlink(secret, claimed);
    });
    ASSERT_TRUE(copied) << copied.error().text();
    EXPECT_TRUE(*copied);
    EXPECT_EQ(read_file(secret), "root's settings\n");
    // The link itself has been replaced by a regular file, so the copy is complete despite the
    // swap.
    EXPECT_FALSE(fs::is_symlink(claimed));
    EXPECT_EQ(read_file(claimed), text);
    EXPECT_EQ(read_file(root.path() / "quolix/102/INBOX/msg0000.wav"), "the audio");
}

TEST(RemoveMailbox, OnlyTheMailboxInsideTheContext) {
    TempDir root;
    root.write("quolix/101/INBOX/msg0000.txt", "x");
    root.write("quolix/102/INBOX/msg0000.txt", "x");
    // Joined unreduced, "../101" would lead from the context folder to this one. Reduced to "101",
    // it names the mailbox inside the context.
    root.write("101/keep.txt", "a folder of the same name outside the context");
    root.write("kept/INBOX/msg0000.txt", "the target of a linked mailbox");
    fs::create_directory_symlink(root.path() / "kept", root.path() / "quolix/105");

    struct Case {
        const char* name;
        std::string extension;
        std::vector<std::string> left;
    };
    // The cases share one spool and run in order, so each list is what remains after the earlier
    // ones: the first removes 101, the next four change nothing, and the last takes away the link
    // 105.
    const Case cases[] = {
        {"a path reduced to its last component", "../101", {"102", "105"}},
        {"not there is no error", "106", {"102", "105"}},
        {"climbing names nothing", "..", {"102", "105"}},
        {"empty names nothing", "", {"102", "105"}},
        {"NUL byte names nothing", std::string("..\0", 3), {"102", "105"}},
        {"a linked mailbox loses only its link", "105", {"102"}},
    };
    for (const auto& c : cases) {
        // Success says nothing about whether a mailbox was there, so the folder listing below is
        // what tells the cases apart.
        EXPECT_TRUE(remove_mailbox(root.path(), c.extension)) << c.name;
        EXPECT_EQ(files_in(root.path() / "quolix"), c.left) << c.name;
    }
    EXPECT_TRUE(fs::exists(root.path() / "101/keep.txt"));
    EXPECT_TRUE(fs::exists(root.path() / "kept/INBOX/msg0000.txt"));
}

}  // namespace
}  // namespace quolix::asterisk
