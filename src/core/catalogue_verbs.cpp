// The catalogue's rows for the administration verbs' sentences (every verb but install, which
// speaks English), with their German texts; the glossary of catalogue_table.cpp holds here too.

#include "core/catalogue_table.hpp"

namespace quolix {
namespace {

constexpr CatalogueRow verb_rows[] = {
    {"no such user", "Diesen Benutzer gibt es nicht"},
    {"paired a phone with {name}; this token is shown only now",
     "ein Telefon ist mit {name} gekoppelt; dieses Token wird nur jetzt gezeigt"},
    {"no such scope: {scope}. There are read, act, listen, audio, contribute and answer.",
     "Diesen Bereich gibt es nicht: {scope}. Es gibt read, act, listen, audio, contribute und answer."},
    {"nothing yet", "noch nichts"},
    {"plugin {name} may {may}; this token is shown only now",
     "Plugin {name} darf: {may}; dieses Token wird nur jetzt gezeigt"},
    {"a password under twelve characters is not worth storing",
     "ein Passwort unter zwölf Zeichen ist es nicht wert, gespeichert zu werden"},
    {"user {name} can now sign in and administer, is signed out wherever they were, and has to pair their phones again",
     "Benutzer {name} kann sich jetzt anmelden und verwalten, ist überall abgemeldet und muss seine Telefone neu "
     "koppeln"},
    {"user {name} can now sign in, is signed out wherever they were, and has to pair their phones again",
     "Benutzer {name} kann sich jetzt anmelden, ist überall abgemeldet und muss seine Telefone neu koppeln"},
    {"There is no user called {who}, so there is nobody to unlock.",
     "Es gibt keinen Benutzer namens {who}, also ist niemand zu entsperren."},
    {"{who} can try again now; {count} refusals forgotten",
     "{who} kann es jetzt wieder versuchen; {count} Abweisungen vergessen"},
    {"restore what? Name the archive, or --away for the newest one at the destination.",
     "Was wiederherstellen? Nenne die Sicherung, oder --away für die neueste am Ziel."},
    {"swept {sessions} sessions, {pairings} pairings, {calls} calls, {recordings} recordings, {plugins} plugins, "
     "{messages} messages",
     "aufgeräumt: {sessions} Sitzungen, {pairings} Kopplungen, {calls} Anrufe, {recordings} Aufnahmen, {plugins} "
     "Plugins, {messages} Nachrichten"},
    {"checking {there}", "prüfe {there}"},
    {"it takes a file, and the file is gone again. Nothing was written here.",
     "es nimmt eine Datei an, und die Datei ist wieder weg. Hier wurde nichts geschrieben."},
    {"{archive} was written and not sent: no destination is set. Set QUOLIX_BACKUP_TO in {file}, or "
     "QUOLIX_BACKUP_COMMAND for one of your own",
     "{archive} wurde geschrieben und nicht gesendet: Es ist kein Ziel eingestellt. Setze QUOLIX_BACKUP_TO in {file}, "
     "oder QUOLIX_BACKUP_COMMAND für ein eigenes"},
    {"pg_dump failed, and said why above", "pg_dump ist gescheitert und hat oben gesagt, warum"},
    {"fetched {archive} from {there}", "{archive} von {there} geholt"},
    {"{archive} did not reach {there}: {why}. It stays here.",
     "{archive} ist nicht bei {there} angekommen: {why}. Sie bleibt hier."},
    {"sent to {there}", "gesendet an {there}"},
    {"run again with --yes to do it", "noch einmal mit --yes ausführen, um es zu tun"},
    {"nothing was changed", "es wurde nichts geändert"},
    {"back up to what? Name the archive.", "Wohin sichern? Nenne die Sicherung."},
    {"set whose password? Name the user: quolix user add <name> [--admin]",
     "Wessen Passwort setzen? Nenne den Benutzer: quolix user add <name> [--admin]"},
    {"forget whose refused sign-ins? Name the user: quolix user unlock <name>, or an address: quolix user unlock "
     "--address <address>",
     "Wessen abgewiesene Anmeldungen vergessen? Nenne den Benutzer: quolix user unlock <name>, oder eine Adresse: "
     "quolix user unlock --address <address>"},
    {"user does what? quolix user add <name> [--admin] sets a password, quolix user unlock <name> forgets refused "
     "sign-ins",
     "user tut was? quolix user add <name> [--admin] setzt ein Passwort, quolix user unlock <name> vergisst "
     "abgewiesene Anmeldungen"},
    {"pair a phone with whom? Name the user: quolix pair <name>",
     "Ein Telefon mit wem koppeln? Nenne den Benutzer: quolix pair <name>"},
    {"which plugin? Name it: quolix plugin <name> [scope...]",
     "Welches Plugin? Nenne es: quolix plugin <name> [scope...]"},
    {"write Asterisk's files where? Name the directory: quolix config write <directory>",
     "Asterisks Dateien wohin schreiben? Nenne den Ordner: quolix config write <directory>"},
    {"config does one thing, write: quolix config write <directory>",
     "config kann eines, write: quolix config write <directory>"},
    {"cannot write the backup to {archive}: there is no folder {folder}",
     "die Sicherung kann nicht nach {archive} geschrieben werden: Es gibt keinen Ordner {folder}"},
    {"{archive} is no name an archive is found by at the destination: restore --away, the keeping of the newest "
     "archives and the standby look only for quolix-YYYYMMDD-HHMMSS.tar.gz. Name it so, such as {example}; nothing "
     "was written",
     "{archive} ist kein Name, unter dem eine Sicherung am Ziel gefunden wird: restore --away, das Aufbewahren der "
     "neuesten Sicherungen und die Ersatzmaschine suchen nur nach quolix-JJJJMMTT-HHMMSS.tar.gz. Nenne sie so, etwa "
     "{example}; es wurde nichts geschrieben"},
    {"{bytes} bytes from pg_dump", "{bytes} Bytes aus pg_dump"},
    {"{folder} is not there yet, so it goes in empty", "{folder} gibt es noch nicht, also kommt es leer hinein"},
    {"{path} is a link, so it was left out", "{path} ist ein Link und bleibt deshalb draußen"},
    {"{path} lies deeper than {depth} folders, deeper than any folder of a spool, so it was left out with "
     "everything in it",
     "{path} liegt tiefer als {depth} Ordner, tiefer als jeder Ordner eines Spools, und bleibt deshalb mit allem "
     "darin draußen"},
    {"{path} says it holds {size} bytes but only {data} of them are on the disk: the rest are holes, more than a "
     "backup reads as zeros, so it was left out",
     "{path} gibt an, {size} Bytes zu enthalten, aber nur {data} davon liegen auf der Platte: der Rest sind Löcher, "
     "mehr als eine Sicherung als Nullen liest, also bleibt die Datei draußen"},
    {"{file} is not there, so there is none in this archive",
     "{file} gibt es nicht, also ist in dieser Sicherung keine"},
    {"wrote {archive}", "{archive} geschrieben"},
    {"{archive}: written by quolix {version} on {date}", "{archive}: geschrieben von quolix {version} am {date}"},
    {"an unknown date", "einem unbekannten Datum"},
    {"this replaces:", "das ersetzt:"},
    {"the database {name}, every table in schema public", "die Datenbank {name}, jede Tabelle im Schema public"},
    {"everything in {folder}", "alles in {folder}"},
    {"the environment file is left alone: the archive holds its own as the member quolix.env",
     "die Umgebungsdatei bleibt, wie sie ist: die Sicherung enthält ihre eigene als Mitglied quolix.env"},
    {"no destination is set: QUOLIX_BACKUP_TO in {file}, or QUOLIX_BACKUP_COMMAND for one of your own",
     "es ist kein Ziel eingestellt: QUOLIX_BACKUP_TO in {file}, oder QUOLIX_BACKUP_COMMAND für ein eigenes"},
    {"QUOLIX_BACKUP_TO is set to an address this cannot read. A directory begins with /; a host is "
     "backup@store.example:/srv/quolix or ssh://backup@store.example:2222/srv/quolix",
     "QUOLIX_BACKUP_TO ist auf eine Adresse gesetzt, die hier nicht lesbar ist. Ein Ordner beginnt mit /; ein Host "
     "ist backup@store.example:/srv/quolix oder ssh://backup@store.example:2222/srv/quolix"},
    {"{path} is on the same disk as {local}: a copy there dies with the disk it is a copy of. If that is a mount, "
     "nothing is mounted on it.",
     "{path} liegt auf derselben Platte wie {local}: Eine Kopie dort geht mit der Platte unter, von der sie eine "
     "Kopie ist. Wenn das ein Einhängepunkt ist, ist dort nichts eingehängt."},
    {"{archive} was written and is going nowhere: {why}", "{archive} wurde geschrieben und geht nirgendwohin: {why}"},
    {"this machine is not standing by for another one: {variable} is not set in {file}. Nothing was changed.",
     "diese Maschine steht für keine andere bereit: {variable} ist in {file} nicht gesetzt. Es wurde nichts "
     "geändert."},
    {"migrated {versions}", "migriert: {versions}"},
    {"{archive} was written by quolix {version} and this is {this}: a newer schema cannot be loaded under an older "
     "binary. Update first.",
     "{archive} wurde von quolix {version} geschrieben, und dies ist {this}: Ein neueres Schema lässt sich nicht unter "
     "einem älteren Programm laden. Erst aktualisieren."},
    {"{count} tables", "{count} Tabellen"},
    {"{count} files into {folder}", "{count} Dateien nach {folder}"},
    {"next: restart quolix, then `quolix config write {folder}` and restart Asterisk (systemctl restart asterisk), "
     "because the routing that came back is a dial plan only once it is rendered. The phones' registrations did not "
     "come back with it: each phone registers again within the expiry of its registration, and is not reached until "
     "then",
     "als Nächstes: quolix neu starten, dann `quolix config write {folder}` und Asterisk neu starten (systemctl "
     "restart asterisk), denn das zurückgekommene Routing wird erst zum Wählplan, wenn es geschrieben ist. Die "
     "Anmeldungen der Telefone sind nicht mit zurückgekommen: Jedes Telefon meldet sich innerhalb der Ablaufzeit "
     "seiner Anmeldung wieder an und ist bis dahin nicht erreichbar"},
    {"{archive} cannot be read: {why}", "{archive} lässt sich nicht lesen: {why}"},
    {"{archive} holds {member}, which lies deeper than {depth} folders in its tree, deeper than any backup of quolix "
     "goes, so nothing was changed.",
     "{archive} enthält {member}, das tiefer als {depth} Ordner in seinem Baum liegt, tiefer als jede Sicherung von "
     "quolix reicht, also wurde nichts geändert."},
    {"{archive} holds more files for {folder} than the {left} left on its disk, so nothing was changed. A restore "
     "unpacks the archive's trees beside the ones there and swaps them only once all are whole, so the disk needs room "
     "for both at once: free that much, or give the folder a larger disk.",
     "{archive} enthält mehr Dateien für {folder} als die {left}, die auf seiner Platte frei sind, also wurde nichts "
     "geändert. Eine Wiederherstellung packt die Bäume der Sicherung neben den vorhandenen aus und tauscht sie erst, "
     "wenn alle vollständig sind, also braucht die Platte Platz für beide zugleich: Mach so viel Platz frei, oder gib "
     "dem Ordner eine größere Platte."},
    {"{folder} cannot be restored into: {why}. Nothing was changed.",
     "In {folder} lässt sich nichts wiederherstellen: {why}. Es wurde nichts geändert."},
    {"{archive} could not be loaded: {why}. Nothing was changed.",
     "{archive} ließ sich nicht laden: {why}. Es wurde nichts geändert."},
    {"{done} of {total}", "{done} von {total}"},
    {"{archive} belongs to root, and only root can read it: the service, which runs as {user} (the owner of "
     "{folder}), can neither list, send nor restore it. Run backups as that user (runuser -u {user} -- quolix backup "
     "…), or give this one to it (chown {user}: {archive})",
     "{archive} gehört root, und nur root kann sie lesen: der Dienst, der als {user} läuft (dem {folder} gehört), "
     "kann sie weder auflisten noch senden noch wiederherstellen. Führe Sicherungen als dieser Benutzer aus "
     "(runuser -u {user} -- quolix backup …) oder gib ihm diese (chown {user}: {archive})"},
    {"{member} in {archive} holds what no backup of quolix holds, so nothing was changed: line {line}, {statement}",
     "{member} in {archive} enthält, was keine Sicherung von quolix enthält, also wurde nichts geändert: Zeile "
     "{line}, {statement}"},
    {"{part} is there already ({what}), so no backup was written: a backup writes its archive into a file of that "
     "name that it makes itself, and never into one somebody else made. Another backup may be writing it now, or one "
     "was cut short: when no backup runs, remove {part} and back up again (a backup takes one older than a day away "
     "itself).",
     "{part} gibt es schon ({what}), also wurde keine Sicherung geschrieben: Eine Sicherung schreibt ihr Archiv in "
     "eine Datei dieses Namens, die sie selbst anlegt, und nie in eine, die jemand anderes angelegt hat. Vielleicht "
     "schreibt gerade eine andere Sicherung hinein, oder eine wurde abgebrochen: Wenn keine Sicherung läuft, entferne "
     "{part} und sichere noch einmal (eine Sicherung räumt eine, die älter als einen Tag ist, selbst weg)."},
    {"a file", "eine Datei"},
    {"a link", "ein Link"},
    {"a folder", "ein Ordner"},
    {"something that is no file", "etwas, das keine Datei ist"},
    {"{folder} is read only for the service, whatever it is for root: its unit (ProtectSystem=strict) lets it write "
     "only the folders its ReadWritePaths= names. Run quolix install again, which names the folders of the environment "
     "file there, or put ReadWritePaths=-{folder} under [Service] with systemctl edit quolix; then systemctl "
     "daemon-reload and systemctl restart quolix.",
     "{folder} ist für den Dienst schreibgeschützt, was immer es für root ist: Seine Unit (ProtectSystem=strict) lässt "
     "ihn nur in die Ordner schreiben, die ihr ReadWritePaths= nennt. Führe quolix install noch einmal aus, das die "
     "Ordner der Umgebungsdatei dort einträgt, oder trage mit systemctl edit quolix ReadWritePaths=-{folder} unter "
     "[Service] ein; danach systemctl daemon-reload und systemctl restart quolix."},
    {"and {count} more, each on its line of the backup's output",
     "und {count} weitere, jedes auf seiner Zeile der Ausgabe der Sicherung"},
    {"{folder} is hidden from the service: its unit has ProtectHome=, which hides {hidden}. Choose a folder elsewhere, "
     "such as on a disk mounted under /mnt or /srv.",
     "{folder} ist vor dem Dienst verborgen: Seine Unit hat ProtectHome=, das {hidden} verbirgt. Wähle einen Ordner "
     "anderswo, etwa auf einer Platte, die unter /mnt oder /srv eingehängt ist."},
    {"{folder} is not the one the service sees: its unit has PrivateTmp=yes, which gives it a /tmp and /var/tmp of its "
     "own. Choose a folder elsewhere.",
     "{folder} ist nicht der, den der Dienst sieht: Seine Unit hat PrivateTmp=yes, das ihm ein eigenes /tmp und "
     "/var/tmp gibt. Wähle einen Ordner anderswo."},
};

}  // namespace

std::span<const CatalogueRow> verb_catalogue_table() { return verb_rows; }

}  // namespace quolix
