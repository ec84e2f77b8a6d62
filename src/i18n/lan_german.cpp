/*
 * Holds the German interface texts as a constant table of id and text pairs, listed by rising id
 * with gaps (such as 11 to 14, 19, 21, 29, 103 and 125 to 130), and lan_texts_german() hands the
 * table out as a span. An id is therefore not a position: id 15 is the twelfth entry. Texts 135,
 * 136 and 144 carry a %1 placeholder, and the same text may appear under two ids, as with 9 and
 * 200.
 */
#include "i18n/lan_tables.h"

namespace {

// German. The instrument label fits on one line here; the interval label keeps two.
constexpr LanText kTexts[] = {
    {0, "Datei(&F)"},
    {1, "einrichten(&S)"},
    {2, "geöffnet(&O)"},
    {3, "in der Nähe(&C)"},
    {4, "sparen"},
    {5, "verlassen(&E)"},
    {6, "Hilfe(&H)"},
    {7, "auf(&A)"},
    {8, "Hilfethemen"},
    {9, "auf"},
    {10, "Wird geöffnet...."},
    {15, "Abtastrate"},
    {16, "Keine Daten!"},
    {17, "Fehler im Dateiformat!"},
    {18, "Serielle Schnittstelle ist nicht vorhanden oder besetzt!"},
    {20, "Warnung!"},
    {22, "Fehler-Format!"},
    {23, "Die Datei wurde gespeichert!"},
    {24, "Die Datei konnte nicht gespeichert werden!"},
    {25, "Die Datei existiert nicht!"},
    {26, "Handbuch"},
    {27, "Aufzeichnungsintervall"},
    {28, "zweite"},
    {30, "bestimmen"},
    {31, "kündigen"},
    {100, "Nähe Hafen"},
    {101, "Auswahl"},
    {102, "Port"},
    {104, "Manueller Befehl"},
    {105, "Geräteinformationen"},
    {106, "Prüfen"},
    {107, "Konfiguration"},
    {108, "Lesen"},
    {109, "Ausgabe"},
    {110, "Datenaufzeichnung"},
    {111, "Ziel"},
    {112, "Anzahl"},
    {113, "Intervall\r(Sekunden)"},
    {114, "Aufzeichnen"},
    {115, "Schnellstart"},
    {116, "Hersteller"},
    {117, "Modell"},
    {118, "Seriennummer"},
    {119, "Info"},
    {120, "Grafik"},
    {121, "Tabelle"},
    {122, "Befehlszeile senden"},
    {123, "Senden"},
    {124, "Empfang"},
    {131, "Bitte geben Sie die Remote-IP-Adresse ein!"},
    {132, "Bitte geben Sie Ihre Remote-IP-Adresse und UDP-Port (wie 192.168.1.25:1200):"},
    {133, "Öffnen Sie Remote-IP-Adresse"},
    {134, " Error!"},
    {135, "Auf UDP-Port %1 kann nicht empfangen werden: Er ist belegt oder kein gültiger Port."},
    {136, "Die Verbindung über %1 wurde unterbrochen. Wählen Sie den Port erneut, sobald das Gerät "
          "wieder da ist."},
    {137, "Diagrammbild speichern"},
    {138, "Anzahl"},
    {139, "Min"},
    {140, "Max"},
    {141, "Mittel"},
    {142, "Std.-abw."},
    {143, "Sitzungsjournal führen"},
    {144, "Das Sitzungsjournal konnte nicht geschrieben werden: %1\rDie Aufzeichnung läuft weiter; "
          "die Messwerte stehen ab jetzt nur noch in der Tabelle."},
    {200, "auf"},
};

} // namespace

// The span views the static array itself rather than a copy, so it stays valid for the whole run;
// its size is the 64 entries, not the highest id 200 plus one.
std::span<const LanText> lan_texts_german() {
    return kTexts;
}
