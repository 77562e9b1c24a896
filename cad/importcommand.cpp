/*
 * Carries out a CAD import from the files named to the finished workbook. PrepareImport reads and
 * joins the placement files, reads the BOM and the board design, and rejects what does not belong
 * together, all without writing; it hands back either a result marked ok or an error.
 * RunImportCommand wraps it for use without a window: it checks the output path first, then
 * prepares, counts the rows, and only then starts the spreadsheet link and writes. The helpers
 * above them turn each kind of read failure into one message that names the file.
 */
#include "cad/importcommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>

#include "cad/workbookwriter.h"

namespace {

// The value is the mantissa times ten to the exponent: {5, -1} is 0.5.
double ToDouble(const ExactDecimal &v) { return static_cast<double>(v.mantissa) * std::pow(10.0, v.exponent); }
// What a file that gives no part holds: nothing at all, or a placement file's header alone.
struct NoParts {
    bool empty = false;
    bool headerOnly = false;
    CadFormat format = CadFormat::PlacementTable;
};

// Reads one of the two files; error receives why it cannot be used as what it is for.
std::optional<CadFile> ReadOne(const QString &path, bool placement, QString *error, NoParts *none = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = (placement ? CadImportText::tr("The placement file \"%1\" cannot be read: %2")
                            : CadImportText::tr("The BOM \"%1\" cannot be read: %2"))
                     .arg(path, f.errorString());
        return std::nullopt;
    }
    const CadReadResult r = ReadCadFile(f.readAll(), QFileInfo(path).fileName());
    // Filled before the failure checks below, since the caller needs it exactly when no file is
    // returned. A BOM is never reported as header only.
    if (none) {
        none->empty = r.empty;
        none->headerOnly = placement && r.headerOnly;
        none->format = r.file.format;
    }
    // The order matters: a placement file with only a header is named as such first, an error that
    // starts with "line " already tells its place, and only the rest get the list of expected
    // formats.
    if (!r.ok) {
        if (placement && r.headerOnly)
            *error = CadImportText::tr("\"%1\" (%2) lists no components: nothing is written.")
                         .arg(path, CadFormatName(r.file.format));
        else if (r.error.startsWith(QLatin1String("line ")))
            *error = CadImportText::tr("\"%1\", %2.").arg(path, r.error);
        else if (placement)
            *error = CadImportText::tr("\"%1\" is not a placement file: %2. Expected a KiCad .pos or -pos.csv, an Altium "
                                    "Pick Place .txt or .csv, an EasyEDA or JLCPCB CPL, an Eagle partlist or .mnt/.mnb.")
                         .arg(path, r.error);
        else
            *error = CadImportText::tr("\"%1\" is not a BOM: %2. Expected a KiCad BOM CSV or XML BOM, a KiBoM or python "
                                    "BOM CSV, an EasyEDA or JLCPCB BOM.")
                         .arg(path, r.error);
        return std::nullopt;
    }
    // The content was read well but is of the other kind: files given in each other's place are
    // caught here and below.
    if (placement && !IsPlacementFormat(r.file.format)) {
        *error = CadImportText::tr("\"%1\" is a bill of materials (%2), not a placement file: it has no X and Y columns.")
                     .arg(path, CadFormatName(r.file.format));
        return std::nullopt;
    }
    if (!placement && IsPlacementFormat(r.file.format)) {
        *error = CadImportText::tr("\"%1\" is a placement file (%2), not a BOM.").arg(path, CadFormatName(r.file.format));
        return std::nullopt;
    }
    return r.file;
}

// The design file read, or why it cannot be used.
std::optional<BoardDesign> ReadDesign(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = CadImportText::tr("The board design \"%1\" cannot be read: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    const BoardDesignResult r = ReadBoardDesign(f.readAll());
    // As in ReadOne, an error that names its line is passed on without the list of formats.
    if (!r.ok) {
        *error = r.error.startsWith(QLatin1String("line "))
            ? CadImportText::tr("\"%1\", %2.").arg(path, r.error)
            : CadImportText::tr("\"%1\" is not a board design: %2. Expected a KiCad board (.kicad_pcb) or an IPC-2581 "
                                "file (.xml, .cvg).")
                  .arg(path, r.error);
        return std::nullopt;
    }
    return r.design;
}

// Where the placement puts each part before the map's shift, the bottom side's X turned back
// where it came mirrored.
QHash<QString, QPointF> PlacementPositions(const CadFile &placement, bool bottomXMirrored)
{
    // Keyed by reference, which the caller has made unique. With the bottom mirrored, a bottom
    // part at X -12.5 is entered at 12.5; a top part keeps its X.
    QHash<QString, QPointF> positions;
    for (const CadPart &p : placement.parts) {
        const double x = ToDouble(p.x), y = ToDouble(p.y);
        positions.insert(p.reference, QPointF(bottomXMirrored && p.side == CadSide::Bottom ? -x : x, y));
    }
    return positions;
}

// Keeps a message with line breaks to the single line that an error is reported on.
QString OneLine(const QString &text)
{
    QString s = text;
    s.replace(u'\n', u' ');
    return s;
}

}  // namespace

// The whole text must match: "TOP" is taken, but "top " with a space gives none.
std::optional<CadSide> ParseSideOption(const QString &text)
{
    if (text.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0)
        return CadSide::Top;
    if (text.compare(QLatin1String("bottom"), Qt::CaseInsensitive) == 0)
        return CadSide::Bottom;
    return std::nullopt;
}

// ok is set at the very end only, so each early return hands back a result with ok false and error
// filled. The design is read before the import is computed but placed after it, since the placing
// needs the shift and mirroring that ImportComponents finds.
PreparedImport PrepareImport(const ImportOptions &options, const ImportSettings &settings)
{
    PreparedImport p;
    if (options.placement.isEmpty()) {
        p.error = CadImportText::tr("No placement file was named.");
        return p;
    }
    // Every placement file read whole, joined in the order given; an empty one is no error
    // beside others (the bottom side's file often is).
    const QStringList paths = QStringList{options.placement} + options.otherPlacements;
    std::optional<CadFile> placement;
    QStringList joinWarnings;
    // References taken so far, over all files; the first file to name one wins.
    QSet<QString> seen;
    for (const QString &path : paths) {
        NoParts none;
        QString error;
        const auto file = ReadOne(path, true, &error, &none);
        if (!file) {
            // Passed over only when several files were named; a single empty file falls through to
            // the error ReadOne gave.
            if (none.empty && paths.size() > 1) {
                joinWarnings << CadImportText::tr("\"%1\" is empty: it adds no components.").arg(path);
                continue;
            }
            if (none.headerOnly && paths.size() > 1) {
                joinWarnings << CadImportText::tr("\"%1\" (%2) lists no components: it adds none.")
                                    .arg(path, CadFormatName(none.format));
                continue;
            }
            p.error = error;
            return p;
        }
        // The first file with parts sets the format and other details of the joined one. Its parts
        // are cleared because the loop below adds them through the duplicate check; left in, each
        // would stand twice.
        if (!placement) {
            placement = *file;
            placement->parts.clear();
        } else {
            for (const QString &w : file->warnings)
                placement->warnings << CadImportText::tr("%1: %2").arg(QFileInfo(path).fileName(), w);
        }
        for (const CadPart &part : file->parts) {
            // R1 in both top.pos and bottom.pos keeps the place from top.pos when that was named
            // first, and the warning names bottom.pos.
            if (seen.contains(part.reference)) {
                joinWarnings << CadImportText::tr("%1 of \"%2\" is in an earlier placement file too; the first is used.")
                                    .arg(part.reference, path);
                continue;
            }
            seen.insert(part.reference);
            placement->parts.push_back(part);
        }
    }
    // There is no placement here only when every file was passed over above as empty or header
    // only.
    if (!placement) {
        p.error = CadImportText::tr("The placement files \"%1\" are all empty.").arg(paths.join(QStringLiteral("\", \"")));
        return p;
    }
    placement->warnings += joinWarnings;
    std::optional<CadFile> bom;
    if (!options.bom.isEmpty()) {
        bom = ReadOne(options.bom, false, &p.error);
        if (!bom)
            return p;
    }
    std::optional<BoardDesign> design;
    if (!options.board.isEmpty()) {
        design = ReadDesign(options.board, &p.error);
        if (!design)
            return p;
    }
    ImportChoice choice;
    choice.side = options.side;
    choice.bottomMirror = options.bottomMirror;
    p.result = ImportComponents(*placement, bom ? &*bom : nullptr, settings, choice);
    // Joined before the summaries are built from p.result.
    p.result.warnings = settings.warnings + p.result.warnings;
    // A BOM of another board would replace nearly every value; it is not taken.
    if (p.result.haveBom && p.result.measurableReferences > 0
        && 2 * p.result.sharedReferences < p.result.measurableReferences) {
        // Under half, tested in whole numbers: 4 shared of 10 gives 8, less than 10, and stops the
        // import; 5 of 10 gives 10 and lets it go on.
        p.error = CadImportText::tr("\"%1\" is not the BOM of this board: the BOM shares %2 of %3 references with the "
                                    "placement file; nothing is written.")
                      .arg(options.bom)
                      .arg(p.result.sharedReferences)
                      .arg(p.result.measurableReferences);
        return p;
    }
    // References alike are common to most boards (R1, C1, ...): their values tell.
    if (p.result.haveBom && p.result.comparedValues > 0 && 2 * p.result.agreeingValues < p.result.comparedValues) {
        // The same test on values: 3 alike of 7 compared gives 6, less than 7, and stops; 4 of 7
        // gives 8 and passes. With no value to compare there is no verdict.
        p.error = CadImportText::tr("\"%1\" is not the BOM of this board: only %2 of the %3 resistors, capacitors and "
                                    "inductors that both it and the placement file give a value have the same value; "
                                    "nothing is written.")
                      .arg(options.bom)
                      .arg(p.result.agreeingValues)
                      .arg(p.result.comparedValues);
        return p;
    }
    if (p.result.Measurable() == 0) {
        const QString text = !options.side ? CadImportText::tr("\"%1\" gives no measurable component (a resistor, "
                                                               "capacitor or inductor with a value that can be read); "
                                                               "nothing is written.")
            : *options.side == CadSide::Top
            ? CadImportText::tr("\"%1\" gives no measurable component on the top side (a resistor, capacitor or "
                                "inductor with a value that can be read); nothing is written.")
            : CadImportText::tr("\"%1\" gives no measurable component on the bottom side (a resistor, capacitor or "
                                "inductor with a value that can be read); nothing is written.");
        p.error = text.arg(options.placement);
        return p;
    }
    p.summary = ImportSummary(p.result, paths.join(QStringLiteral(" + ")), options.bom);
    p.shortSummary = ImportShortSummary(p.result, paths.join(QStringLiteral(" + ")), options.bom);
    if (design) {
        // The drawing gets the shift and the X mirroring that the import found, so it lies on the
        // same coordinates as the parts.
        PlacedDrawing placed = PlaceDrawing(*design, PlacementPositions(*placement, p.result.bottomXMirrored),
                                            ToDouble(p.result.offsetX), ToDouble(p.result.offsetY));
        // Moved out of placed here, so the primitive count below is taken from p.drawing; placed
        // keeps its matched count and warnings.
        p.drawing = std::move(placed.drawing);
        QStringList lines;
        lines << CadImportText::tr("Board drawing: %1 (%2), %3 footprints, %4 primitives; %5 footprints found in the "
                                   "placement file")
                     .arg(options.board, BoardDesignName(*design))
                     .arg(design->footprints)
                     .arg(p.drawing.Primitives().size())
                     .arg(placed.matched);
        // The window's short summary has the drawing's line; its warnings are in the details.
        p.shortSummary += u'\n' + lines.first();
        for (const QString &w : design->warnings + placed.warnings)
            lines << QStringLiteral("  ") + w;
        p.summary += u'\n' + lines.join(u'\n');
    }
    p.ok = true;
    return p;
}

// Exit codes: 0 when written, 2 when the import stops before the link is created, 3 when the
// spreadsheet side throws a SheetError.
int RunImportCommand(const ImportOptions &options, QTextStream &out, QTextStream &err)
{
    const auto fail = [&](const QString &message, int code) {
        const QString program = QCoreApplication::applicationName();
        err << (program.isEmpty() ? QStringLiteral("ketrin") : program) << ": " << OneLine(message) << Qt::endl;
        return code;
    };
    const QString problem = OutputPathProblem(options.output, options.force);
    if (!problem.isEmpty())
        return fail(problem, 2);
    const PreparedImport prepared = PrepareImport(options, ImportSettings::Read());
    if (!prepared.ok)
        return fail(prepared.error, 2);
    // Built here without condition defaults just to be counted; the rows written below are built
    // again with them.
    const std::vector<QStringList> rows = WorkbookRows(prepared.result, nullptr, options.visual);
    // Before the office is even started: more rows than the format holds would be cut.
    const QString tooMany = RowLimitProblem(options.output, static_cast<int>(rows.size()));
    if (!tooMany.isEmpty())
        return fail(tooMany, 2);
    try {
        std::unique_ptr<SpreadsheetLink> link = options.linkFactory ? options.linkFactory() : CreateOfficeLink();
        // Start comes before the writing and Quit after it, both within the try, so a SheetError
        // from either ends with code 3.
        link->Start();
        const ConditionDefaults defaults = ReadConditionDefaults(nullptr);
        WriteWorkbook(*link, WorkbookRows(prepared.result, options.conditions ? &defaults : nullptr, options.visual), options.output,
                      options.force, false, kDrawingSheetName,
                      prepared.drawing.IsEmpty() ? std::vector<QStringList>() : prepared.drawing.SheetRows(),
                      options.fai.IsEmpty() ? std::vector<QStringList>() : FaiSheetRows(options.fai));
        link->Quit();
    } catch (const SheetError &e) {
        return fail(e.Description(), 3);
    }
    // The summary goes out only after Quit has returned, so text on out means that the writing
    // raised no error.
    out << prepared.summary << '\n'
        << CadImportText::tr("Written: %1 (%2 components)").arg(options.output).arg(prepared.result.Measurable()) << Qt::endl;
    return 0;
}
