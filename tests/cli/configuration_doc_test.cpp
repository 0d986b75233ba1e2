// docs/configuration.md lists every variable the code reads, and nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/known_variables.hpp"
#include "support/process.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> all_matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

// Every variable name that stands whole in a string literal of the sources: what a reader asks
// for by name. Names inside longer texts, and the names handed to the dial plan's value helpers
// (number_in("QUOLIX_…"), length_of("QUOLIX_…"), …), are the dial plan's channel variables.
std::set<std::string> variables_in_code() {
    const std::regex literal(R"re("((?:QUOLIX|RUVATO)_[A-Z0-9_]+)")re");
    const std::regex channel_variable(
        R"re(\b(number_in|number_or_invalid|word_in|length_of|uri_encoded)\("[A-Z0-9_]+"\))re");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(testing::quolix_source_dir()) / "src")) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".hpp") continue;
        // The table of known names lists every variable; it is compared with the document below.
        if (entry.path().stem() == "known_variables") continue;
        const std::string code = std::regex_replace(read_text(entry.path()), channel_variable, "$1()");
        names.merge(all_matches(code, literal));
    }
    return names;
}

// The names in the first column of the document's tables.
std::set<std::string> variables_in_document() {
    const std::regex row(R"(\n\| `((?:QUOLIX|RUVATO)_[A-Z0-9_]+)` \|)");
    return all_matches(read_text(fs::path(testing::quolix_source_dir()) / "docs" / "configuration.md"), row);
}

TEST(ConfigurationDocument, ListsExactlyTheVariablesTheCodeReads) {
    const std::set<std::string> code = variables_in_code();
    const std::set<std::string> document = variables_in_document();
    ASSERT_GT(code.size(), 50u);
    for (const std::string& name : code) EXPECT_TRUE(document.contains(name)) << name << " is not in docs/configuration.md";
    for (const std::string& name : document) EXPECT_TRUE(code.contains(name)) << name << " is documented but never read";
}

// The names the start tells a typo by are exactly the documented QUOLIX_ variables.
TEST(ConfigurationDocument, TheKnownNamesAreTheDocumentedOnes) {
    std::set<std::string> documented;
    for (const std::string& name : variables_in_document()) {
        if (name.starts_with("QUOLIX_")) documented.insert(name);
    }
    std::set<std::string> known;
    for (std::string_view name : service_variables()) known.emplace(name);
    EXPECT_EQ(known, documented);
}

}  // namespace
}  // namespace quolix
