// The guide a plugin's author reads (docs/plugins.md) names every action the plugin door presses
// and every argument each takes, so a program written from it is not refused for a name the guide
// left out; and every document the program's own texts send somebody to is there to read.

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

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
