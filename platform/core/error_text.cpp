/*
 * Turns an errno value into a German message through a fixed switch, without consulting the
 * locale. Listed numbers return string literals, which stay valid for the whole run. Any other
 * number leaves the switch and is formatted into a buffer of the calling thread, so threads do not
 * overwrite each other's text. The caller never frees the result.
 */
#include "core/error_text.h"

#include <cerrno>
#include <cstdio>

namespace pm::internal {

const char* GermanErrorText(int err) {
    switch (err) {
    case EPERM:
        return "Die Operation ist nicht erlaubt";
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case EIO:
        return "Ein- oder Ausgabefehler";
    case ENOMEM:
        return "Nicht genügend Hauptspeicher verfügbar";
    case EACCES:
        return "Keine Berechtigung";
    case EBUSY:
        return "Das Gerät oder die Ressource ist belegt";
    case EEXIST:
        return "Die Datei existiert bereits";
    case EXDEV:
        return "Ungültiger Link über Gerätegrenzen hinweg";
    case ENOTDIR:
        return "Ist kein Verzeichnis";
    case EISDIR:
        return "Ist ein Verzeichnis";
    case EINVAL:
        return "Ungültiges Argument";
    case ENFILE:
        return "Zu viele offene Dateien im System";
    case EMFILE:
        return "Zu viele offene Dateien";
    case EFBIG:
        return "Die Datei ist zu groß";
    case ENOSPC:
        return "Auf dem Gerät ist kein Speicherplatz mehr verfügbar";
    case EROFS:
        return "Das Dateisystem ist nur lesbar";
    case EMLINK:
        return "Zu viele Links";
    case ENAMETOOLONG:
        return "Der Dateiname ist zu lang";
    case ELOOP:
        return "Zu viele Ebenen aus symbolischen Links";
    case EDQUOT:
        return "Der zugewiesene Plattenplatz (Quota) ist überschritten";
    case ESTALE:
        return "Veraltete Dateizugriffsnummer (file handle)";
    default:
        break;
    }
    // One buffer per thread: the text stays valid until the next call.
    thread_local char unknown[32];
    // The longest case fits: 13 characters of prefix, 11 for -2147483648 and the terminator make
    // 25 of the 32 bytes.
    std::snprintf(unknown, sizeof unknown, "Systemfehler %d", err);
    return unknown;
}

}  // namespace pm::internal
