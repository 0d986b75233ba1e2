// The guide a plugin's author reads (docs/plugins.md) names every action the plugin door presses
// and every argument each takes, so a program written from it is not refused for a name the guide
// left out; and every document the program's own texts send somebody to is there to read.

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "actions/choices.hpp"
#include "actions/decide.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

std::filesystem::path source_dir() { return std::filesystem::path(testing::quolix_source_dir()); }

TEST(PluginGuide, NamesEveryActionAndEveryArgumentItTakes) {
    const std::string guide = testing::read_file(source_dir() / "docs" / "plugins.md");
    for (const auto& [name, action] : action_table()) {
        EXPECT_NE(guide.find("`" + name + "`"), std::string::npos) << name << " is not in the guide";
        for (std::string_view argument : action.takes) {
            std::string written(argument);
            // A family of arguments ("move_sound_*") is written with its placeholder.
            if (written.ends_with('*')) written = written.substr(0, written.size() - 1) + "<n>";
            EXPECT_NE(guide.find("`" + written + "`"), std::string::npos)
                << name << " takes " << argument << ", which the guide does not name";
        }
    }
}

// The rows of the guide's table of what each argument holds, by argument: a row may name several
// arguments that hold the same.
std::map<std::string, std::string> argument_rows(const std::string& guide) {
    const std::size_t start = guide.find("### What each argument holds");
    EXPECT_NE(start, std::string::npos) << "the guide has no table of what each argument holds";
    const std::size_t end = guide.find("\n## ", start);
    std::map<std::string, std::string> rows;
    const std::regex row(R"(\n\| ([^|]+) \| ([^|\n]+) \|)");
    const std::regex named("`([a-z0-9_<>]+)`");
    const std::string table = guide.substr(start, end - start);
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string names = (*it)[1].str();
        for (auto n = std::sregex_iterator(names.begin(), names.end(), named); n != std::sregex_iterator(); ++n) {
            rows[(*n)[1].str()] = (*it)[2].str();
        }
    }
    return rows;
}

// Every argument is said what it holds, not only named; a switch or choice names every word it takes.
TEST(PluginGuide, SaysWhatEveryArgumentHoldsAndEveryWordOfAChoice) {
    const std::string guide = testing::read_file(source_dir() / "docs" / "plugins.md");
    const auto rows = argument_rows(guide);
    for (const auto& [name, action] : action_table()) {
        for (std::string_view argument : action.takes) {
            std::string written(argument);
            if (written.ends_with('*')) written = written.substr(0, written.size() - 1) + "<n>";
            EXPECT_TRUE(rows.contains(written)) << name << " takes " << written << ", and the guide does not say what it holds";
        }
    }
    for (const ChoiceArgument& choice : choice_arguments()) {
        ASSERT_TRUE(rows.contains(std::string(choice.argument))) << choice.argument;
        for (std::string_view word : choice.words) {
            EXPECT_NE(rows.at(std::string(choice.argument)).find("`" + std::string(word) + "`"), std::string::npos)
                << choice.argument << " takes " << word << ", which the guide does not say";
        }
    }
    EXPECT_NE(rows.at("hours_days").find("`mon-fri`, `mon-sat` or `mon-sun`"), std::string::npos);
}

// The guide's own example works as written: the token its command line makes holds every scope that
// its example of registering hooks needs.
TEST(PluginGuide, TheTokenOfTheGuideMayRegisterTheHooksOfTheGuide) {
    const std::string guide = testing::read_file(source_dir() / "docs" / "plugins.md");
    std::smatch command;
    ASSERT_TRUE(std::regex_search(guide, command, std::regex(R"(\n    quolix plugin crm ([a-z ]+)\n)")));
    const std::string scopes = " " + command[1].str() + " ";
    const std::size_t example = guide.find("    POST /api/plugin/hooks");
    ASSERT_NE(example, std::string::npos);
    const std::string hooks = guide.substr(example, guide.find("\n\n", guide.find("{", example)) - example);
    for (const auto& [hook, scope] : {std::pair{"events_url", "listen"}, std::pair{"surface_url", "contribute"},
                                      std::pair{"lookup_url", "answer"}}) {
        if (hooks.find(std::string("\"") + hook + "\"") == std::string::npos) continue;
        EXPECT_NE(scopes.find(std::string(" ") + scope + " "), std::string::npos)
            << "the example names " << hook << ", which needs " << scope << ", and the guide's token lacks it";
    }
}

TEST(NamedDocuments, EveryDocumentTheProgramNamesIsThere) {
    const std::regex named(R"(docs/[A-Za-z0-9_-]+\.md)");
    std::set<std::string> documents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir() / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        const std::string text = testing::read_file(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            documents.insert(it->str());
        }
    }
    EXPECT_TRUE(documents.contains("docs/plugins.md")) << "the API description sends a plugin's author there";
    for (const std::string& document : documents) {
        EXPECT_TRUE(std::filesystem::is_regular_file(source_dir() / document)) << document << " is named but not there";
    }
}

}  // namespace
}  // namespace quolix
