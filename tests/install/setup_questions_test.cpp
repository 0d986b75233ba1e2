// The install verb's questions over a scripted console: what is asked, in what order, the
// defaults, the password attempts and the echo around them, and the end of the input.

#include "install/setup_questions.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "core/env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

// Answers the questions from lines given in advance and records everything the questions did.
class ScriptedConsole {
public:
    explicit ScriptedConsole(std::vector<std::string> lines) : lines_(lines.begin(), lines.end()) {}

    // The callbacks hold a pointer to this object, so it has to outlive the SetupConsole returned
    // here.
    SetupConsole console() {
        return {
            .write = [this](std::string_view text) { said += text; },
            .read_line = [this]() -> Result<std::optional<std::string>> {
                // An empty optional is the end of the input, which differs from an empty line,
                // where somebody only pressed Enter.
                if (lines_.empty()) return std::optional<std::string>();
                std::string line = std::move(lines_.front());
                lines_.pop_front();
                // This one line is a marker in the script: it is used up like an answer but comes
                // back as a failed read.
                if (line == "<read error>") return Error::io("Input/output error");
                return std::optional<std::string>(std::move(line));
            },
            .set_echo = [this](bool on) { said += on ? "<echo on>" : "<echo off>"; },
        };
    }

    std::size_t lines_left() const { return lines_.size(); }
    // Prompts and echo switches share one text, so a single comparison also proves their order.
    std::string said;

private:
    std::deque<std::string> lines_;
};

// Gives each test its own host name file, so the suggested SIP domain is "office-pbx" whatever the
// machine running the tests is called.
class SetupQuestions : public ::testing::Test {
protected:
    SetupQuestions() { hostname_ = dir_.write("hostname", "office-pbx\n"); }

    // The answers are written into the caller's options, while the password comes back only as the
    // result. Without a terminal, the default here, no echo switches are expected in the
    // transcript.
    Result<std::string> ask(ScriptedConsole& console, InstallOptions& options, bool on_terminal = false) {
        return ask_setup_questions(options, on_terminal, console.console(), hostname_);
    }

    testing::TempDir dir_;
    std::filesystem::path hostname_;
};

TEST_F(SetupQuestions, EnterTakesTheDefaultsAndNoTrunkIsAsked) {
    // One line for each question: SIP domain, https domain, administrator, the password twice, and
    // the trunk.
    ScriptedConsole console({"", "", "", "twelve chars ok", "twelve chars ok", ""});
    InstallOptions options;
    auto password = ask(console, options);
    ASSERT_TRUE(password) << password.error().text();
    EXPECT_EQ(*password, "twelve chars ok");
    EXPECT_EQ(console.said,
              "The name phones register against (the SIP domain) [office-pbx]: "
              "The address on the internet, for https [none]: "
              "The first administrator [admin]: "
              "Their password, twelve characters or more: "
              "Once more: "
              "Add a trunk now, the provider that carries calls out? (y/n) [n]: ");
    // The default "none" for https leaves no https-domain entry, and declining the trunk leaves no
    // trunk entries.
    EXPECT_EQ(options, (InstallOptions{{"sip-domain", "office-pbx"}, {"admin", "admin"}}));
}

TEST_F(SetupQuestions, GivenOptionsAreTheDefaultsAndAnswersReplaceThem) {
    // "none" removes the https domain, and the blank third line keeps "boss". The two passwords
    // match only after trimming. "Yonder" counts as yes by its first letter, whatever its case.
    // Three empty lines then keep the trunk's host, user and secret, and the last line is the
    // outbound number.
    ScriptedConsole console({"  pbx.example  ", "none", "   ", " long password here ", "long password here", "Yonder",
                             "", "", "", "+49 30 1234"});
    InstallOptions options = {{"sip-domain", "given.example"}, {"https-domain", "www.example"}, {"admin", "boss"},
                              {"trunk-host", "sip.carrier.example"}, {"trunk-user", "u1"}, {"trunk-secret", "s1"}};
    auto password = ask(console, options);
    ASSERT_TRUE(password) << password.error().text();
    EXPECT_EQ(*password, "long password here") << "answers are trimmed";
    EXPECT_EQ(console.said,
              "The name phones register against (the SIP domain) [given.example]: "
              "The address on the internet, for https [www.example]: "
              "The first administrator [boss]: "
              "Their password, twelve characters or more: "
              "Once more: "
              "Add a trunk now, the provider that carries calls out? (y/n) [y]: "
              "The provider's host, e.g. sip.provider.example [sip.carrier.example]: "
              "The username there [u1]: "
              "The secret it gave you [s1]: "
              "The number the world sees on calls out []: ");
    EXPECT_EQ(options, (InstallOptions{{"sip-domain", "pbx.example"},
                                       {"admin", "boss"},
                                       {"trunk-host", "sip.carrier.example"},
                                       {"trunk-user", "u1"},
                                       {"trunk-secret", "s1"},
                                       {"outbound-caller", "+49 30 1234"}}))
        << "none removes the given domain; blanks take the default";
}

TEST_F(SetupQuestions, PasswordAttemptsRepeatUntilOneIsAccepted) {
    // The password lines are read in pairs. "elevenchars" has 11 characters, yet the second line
    // is still read before the complaint, and the length is reported rather than the difference.
    // The next pair is long enough but differs, and the third is accepted. The final "no" answers
    // the trunk question.
    ScriptedConsole console({"", "", "", "elevenchars", "different one", "twelve chars ok", "twelve chars no",
                             "twelve chars ok", "twelve chars ok", "no"});
    InstallOptions options = {{"trunk-host", "h"}, {"trunk-user", "u"}, {"trunk-secret", "s"}};
    auto password = ask(console, options, true);
    ASSERT_TRUE(password) << password.error().text();
    EXPECT_EQ(*password, "twelve chars ok");
    // Echo stays off across both entries. The line breaks are written by the questions themselves,
    // because the terminal does not show the Enter typed while echo is off.
    const std::string attempt =
        "<echo off>Their password, twelve characters or more: \nOnce more: <echo on>\n";
    EXPECT_EQ(console.said, "The name phones register against (the SIP domain) [office-pbx]: "
                            "The address on the internet, for https [none]: "
                            "The first administrator [admin]: " +
                                attempt + "That is under twelve characters. Again.\n" + attempt +
                                "The two differ. Again.\n" + attempt +
                                "Add a trunk now, the provider that carries calls out? (y/n) [y]: ");
    EXPECT_EQ(options.at("trunk-host"), "h") << "answering no keeps the trunk given on the command line";
}

TEST_F(SetupQuestions, TheEndOfTheInputOrAReadErrorEndsTheQuestions) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool on_terminal;
        std::string error;
        std::string said_ends_with;
    } cases[] = {
        {"nothing at all", {}, false, "the input ended at: The name phones register against (the SIP domain) [office-pbx]:",
         "[office-pbx]: "},
        {"at the administrator", {"", ""}, false, "the input ended at: The first administrator [admin]:", "[admin]: "},
        {"at the second password, echo back on", {"", "", "", "twelve chars ok"}, true,
         "the input ended at: Once more:", "Once more: <echo on>\n"},
        {"a required trunk secret", {"", "", "", "twelve chars ok", "twelve chars ok", "y", "h", "u", "", ""}, false,
         "the input ended at: The secret it gave you:", "The secret it gave you: The secret it gave you: "},
        {"a read error", {"", "<read error>"}, false, "could not read the answer: Input/output error", "[none]: "},
    };
    // In the trunk secret row there is no default to fall back on, so each of the two empty lines
    // makes the question come again, and the third asking meets the end of the input. In the
    // terminal row echo must be on again before the error is returned, or the operator's shell
    // would stay silent. The error repeats the prompt without its trailing blank.
    for (const auto& c : cases) {
        ScriptedConsole console(c.lines);
        InstallOptions options;
        auto password = ask(console, options, c.on_terminal);
        ASSERT_FALSE(password) << c.name;
        EXPECT_EQ(password.error().text(), c.error) << c.name;
        EXPECT_TRUE(console.said.ends_with(c.said_ends_with)) << c.name << ": " << console.said;
    }
}

TEST_F(SetupQuestions, TheHostNameIsTheSipDomainWhenItIsOfUse) {
    struct Case {
        const char* content;  // nullptr: no file
        std::string want;
    } cases[] = {
        {"office-pbx\n", "office-pbx"},
        {"  pbx.example \n", "pbx.example"},
        {"localhost\n", std::string(built_in_sip_domain)},
        {"localhost.localdomain", std::string(built_in_sip_domain)},
        {"\n", std::string(built_in_sip_domain)},
        {"\xff\xfe", std::string(built_in_sip_domain)},
        {nullptr, std::string(built_in_sip_domain)},
    };
    // An empty file, bytes that are not valid UTF-8 and the localhost names all give the built-in
    // domain, since none of them tells one PBX from another.
    for (const auto& c : cases) {
        const auto path = dir_.path() / "hostname-case";
        // The rows share one path, so the file of the row before has to go first; otherwise the
        // row without a file would read old content.
        std::filesystem::remove(path);
        if (c.content) dir_.write("hostname-case", c.content);
        EXPECT_EQ(default_sip_domain(path), c.want) << (c.content ? c.content : "(none)");
    }
}

}  // namespace
}  // namespace quolix
