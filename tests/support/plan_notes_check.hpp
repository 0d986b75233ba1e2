#pragma once
// What every note of a move's plan must be for the person who reads it before carrying it over,
// checked of the plans the moving tests read and of those the real-Asterisk cases press.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "moving/plan.hpp"

namespace quolix::testing {

// Every note can be acted on by a person who reads it: it names the things it speaks of (no name
// left empty between its words, no brackets around nothing, no row or context of the old system's
// own where a thing has a name), is said once, and is not a file of its own.
inline void expect_notes_can_be_acted_on(const std::vector<std::string>& notes) {
    std::set<std::string> said;
    for (const std::string& note : notes) {
        EXPECT_FALSE(note.empty());
        EXPECT_LE(note.size(), moving::longest_note) << note.substr(0, 200);
        EXPECT_TRUE(said.insert(note).second) << "said twice: " << note;
        EXPECT_EQ(note, std::string(trim(note))) << note;
        for (const char* empty : {"  ", " ,", "()", ", ,", ": ,", " :"}) {
            EXPECT_EQ(note.find(empty), std::string::npos) << "\"" << empty << "\" in: " << note;
        }
        for (const char* own_word : {"ext-miscdests", "app-languages", ": row ", ", row ", "/Extension", "/ExternalLine"}) {
            EXPECT_EQ(note.find(own_word), std::string::npos) << "\"" << own_word << "\" in: " << note;
        }
    }
}

}  // namespace quolix::testing
