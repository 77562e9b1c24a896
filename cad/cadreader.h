#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <vector>

#include "judge/units.h"

// The readers of CAD exports: placement (pick-and-place, centroid, CPL) files and bills of
// materials. Each is a plain function of the file's bytes and name: the format and the
// encoding come from the content; the name only tells the side of a file that holds one side
// (".mnb", "-bottom.pos").

// The context of the import's texts for translation.
struct CadImportText {
    Q_DECLARE_TR_FUNCTIONS(CadImportText)
};

enum class CadSide { Top, Bottom };

enum class CadFormat {
    KicadPos,          // KiCad .pos, ASCII
    KicadPosCsv,       // KiCad -pos.csv
    AltiumPickPlace,   // Altium Designer "Pick Place" .txt or .csv
    EasyedaPickPlace,  // EasyEDA pick-and-place, UTF-16, tabs
    JlcCpl,            // JLCPCB CPL (or one converted to it)
    EaglePartlist,     // Eagle board partlist
    EagleMount,        // Eagle mountsmd .mnt / .mnb
    PlacementTable,    // another table with reference, X and Y columns
    KicadBomCsv,       // KiCad's own BOM CSV (grouped references)
    KicadPythonBom,    // the KiCad python BOM scripts
    Kibom,             // KiBoM
    KicadXmlBom,       // KiCad XML BOM
    EasyedaBom,        // EasyEDA BOM, UTF-16, tabs
    JlcBom,            // JLCPCB BOM
    EagleBom,          // Eagle schematic partlist
    BomTable,          // another table with reference and value columns
};

QString CadFormatName(CadFormat format);
bool IsPlacementFormat(CadFormat format);

// One part of a placement file, or one reference of a BOM line.
struct CadPart {
    QString reference;
    QString value;           // as written, blanks trimmed
    QString footprint;
    QStringList descriptions;  // description, notes, tolerance and the like, where a file has them
    bool notFitted = false;  // a DNP column, a part number "DNP", a footprint "..._DNP"
    // Placement files only: position in mm, rotation in degrees in [0, 360), side.
    ExactDecimal x;
    ExactDecimal y;
    double rotation = 0.0;
    CadSide side = CadSide::Top;
    int line = 0;  // 1-based line of the file
};

struct CadFile {
    CadFormat format = CadFormat::PlacementTable;
    QString encoding;
    std::vector<CadPart> parts;  // in the file's order, one per reference
    QStringList warnings;
};

// Either the whole file or one error that names what was wrong ("line 12: ..."); never part
// of a file.
struct CadReadResult {
    bool ok = false;
    bool empty = false;  // the error is that the file holds nothing at all
    // The error is that a placement file, its header read, lists no part: the empty side of a
    // one-sided board, as KiCad writes it. file.format says which format.
    bool headerOnly = false;
    CadFile file;
    QString error;
};

CadReadResult ReadCadFile(const QByteArray &bytes, const QString &fileName = QString());
