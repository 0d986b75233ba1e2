#include "core/system_errors.hpp"

#include <array>
#include <utility>

namespace quolix {
namespace {

// The C library's texts (and those of this program's own port check) with their German, as the
// German C library words them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> system_texts = {{
    {"No such file or directory", "Datei oder Verzeichnis nicht gefunden"},
    {"Permission denied", "Keine Berechtigung"},
    {"permission denied", "keine Berechtigung"},
    {"Operation not permitted", "Die Operation ist nicht erlaubt"},
    {"Is a directory", "Ist ein Verzeichnis"},
    {"Not a directory", "Ist kein Verzeichnis"},
    {"File exists", "Die Datei existiert bereits"},
    {"Directory not empty", "Das Verzeichnis ist nicht leer"},
    {"No space left on device", "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
    {"Read-only file system", "Dateisystem nur lesbar"},
    {"Too many levels of symbolic links", "Zu viele Ebenen aus symbolischen Links"},
    {"Input/output error", "Eingabe-/Ausgabefehler"},
    {"Connection refused", "Verbindungsaufbau abgelehnt"},
    {"Connection timed out", "Die Wartezeit für die Verbindung ist abgelaufen"},
    {"Address already in use", "Die Adresse wird bereits verwendet"},
    {"address in use", "Adresse wird schon verwendet"},
    {"address not available", "Adresse nicht verfügbar"},
    {"Network is unreachable", "Das Netzwerk ist nicht erreichbar"},
}};

// True where the text at `at` is a whole error text: at the start or after ": ", and followed by
// the end, a full stop, a comma, a closing bracket or a quote.
bool stands_alone(std::string_view text, std::size_t at, std::size_t length) {
    const bool start = at == 0 || (at >= 2 && text.substr(at - 2, 2) == ": ");
    const std::size_t end = at + length;
    const bool ends = end == text.size() || std::string_view(".,)\"'\n").find(text[end]) != std::string_view::npos;
    return start && ends;
}

}  // namespace

std::string translate_system_errors(Language language, std::string_view text) {
    std::string out(text);
    if (language != Language::german) return out;
    for (const auto& [english, german] : system_texts) {
        std::size_t at = 0;
        while ((at = out.find(english, at)) != std::string::npos) {
            if (stands_alone(out, at, english.size())) {
                out.replace(at, english.size(), german);
                at += german.size();
            } else {
                at += english.size();
            }
        }
    }
    return out;
}

}  // namespace quolix
