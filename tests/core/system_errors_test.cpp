/*
 * Checks that translate_system_errors puts German words in place of known system error texts
 * inside a longer message, and leaves the rest of the message alone. Each row goes through twice,
 * once per language, and for English the text must come back as it went in.
 */
#include "core/system_errors.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

// A known text is replaced at the end, before a full stop or before a comma, and each time it
// occurs. "File exists already here" stays, since more words follow the known ones.
TEST(SystemErrors, GermanSentencesEndInGermanSystemWords) {
    const struct {
        const char* name;
        const char* text;
        const char* german;
    } cases[] = {
        {"after a sentence", "/srv/a.tar.gz lässt sich nicht lesen: Permission denied",
         "/srv/a.tar.gz lässt sich nicht lesen: Keine Berechtigung"},
        {"the whole text", "No such file or directory", "Datei oder Verzeichnis nicht gefunden"},
        {"before a full stop and in quotes",
         "\"In /var/x lässt sich nichts wiederherstellen: Read-only file system. Es wurde nichts geändert.\"",
         "\"In /var/x lässt sich nichts wiederherstellen: Dateisystem nur lesbar. Es wurde nichts geändert.\""},
        {"twice", "a: Is a directory, b: Not a directory", "a: Ist ein Verzeichnis, b: Ist kein Verzeichnis"},
        {"the port check's own words", "Port 443 ließ sich nicht öffnen: address in use",
         "Port 443 ließ sich nicht öffnen: Adresse wird schon verwendet"},
        {"inside other words it stays", "the file exists: File exists already here",
         "the file exists: File exists already here"},
        {"an unknown text stays", "x: Bad message", "x: Bad message"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translate_system_errors(Language::german, c.text), c.german) << c.name;
        EXPECT_EQ(translate_system_errors(Language::english, c.text), c.text) << c.name << ": English stays";
    }
}

}  // namespace
}  // namespace quolix
