/*
 * Turns the program's arguments into one CommandLine value that main acts on. AddOptions declares
 * what is accepted, and ParseCommandLine then decides in a fixed order: parse errors, help,
 * version, import, and last a plain start with an optional workbook. The first case that applies
 * returns, so later checks don't run. Refusals go through Failure, which builds a fresh result and
 * so drops anything filled in before. The texts are translated as they are built, so the
 * translation has to be installed before parsing.
 */
#include "app/commandline.h"

#include "board/fairecord.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "ketrin_gitdescribe.h"

namespace {
// Every option of the program, in the order --help lists them.
void AddOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(CommandLine::tr("Checks the values of the components fitted to a circuit board."));
    parser.addHelpOption();
    parser.addVersionOption();
    // An entry with a value name, such as PLACEMENT, takes a value; one without, such as force, is
    // a plain switch. A new option that makes sense only with --import must also be added to
    // importOnly in ParseCommandLine, or it is silently accepted without --import.
    parser.addOptions({
        {QStringLiteral("import"), CommandLine::tr("Builds a component workbook from this placement file (KiCad, "
                                                   "Altium, EasyEDA, Eagle, JLCPCB) without a window; given "
                                                   "again, the files are joined (top and bottom)."),
         QStringLiteral("PLACEMENT")},
        {QStringLiteral("bom"), CommandLine::tr("With --import: the bill of materials; its values win."), QStringLiteral("BOM")},
        {QStringLiteral("board"), CommandLine::tr("With --import: the board design (KiCad .kicad_pcb or IPC-2581) whose "
                                                  "drawing the map shows."),
         QStringLiteral("DESIGN")},
        {QStringLiteral("side"), CommandLine::tr("With --import: only the top or the bottom side."), QStringLiteral("top|bottom")},
        {QStringLiteral("output"), CommandLine::tr("With --import: the workbook to write (.xls, .xlsx or .ods)."),
         QStringLiteral("WORKBOOK")},
        {QStringLiteral("force"), CommandLine::tr("With --import: replace an existing workbook.")},
        {QStringLiteral("no-conditions"), CommandLine::tr("With --import: leave out the test condition columns.")},
        {QStringLiteral("part-number"), CommandLine::tr("With --import: the part number of the first article (the workbook's sheet FAI)."), QStringLiteral("NUMBER")},
        {QStringLiteral("part-name"), CommandLine::tr("With --import: the part name (the workbook's sheet FAI)."), QStringLiteral("NAME")},
        {QStringLiteral("part-revision"), CommandLine::tr("With --import: the part revision (the workbook's sheet FAI)."), QStringLiteral("REV")},
        {QStringLiteral("drawing-number"), CommandLine::tr("With --import: the drawing number (the workbook's sheet FAI)."), QStringLiteral("NUMBER")},
        {QStringLiteral("drawing-revision"), CommandLine::tr("With --import: the drawing revision (the workbook's sheet FAI)."), QStringLiteral("REV")},
        {QStringLiteral("bom-revision"), CommandLine::tr("With --import: the BOM revision (the workbook's sheet FAI)."), QStringLiteral("REV")},
        {QStringLiteral("customer"), CommandLine::tr("With --import: the customer (the workbook's sheet FAI)."), QStringLiteral("NAME")},
        {QStringLiteral("lot"), CommandLine::tr("With --import: the lot or work order (the workbook's sheet FAI)."), QStringLiteral("LOT")},
        {QStringLiteral("fai"), CommandLine::tr("With --import: a full or a partial first article inspection (the workbook's sheet FAI)."), QStringLiteral("full|partial")},
        {QStringLiteral("fai-reason"), CommandLine::tr("With --import: why a partial inspection is partial (the workbook's sheet FAI)."), QStringLiteral("TEXT")},
        {QStringLiteral("no-visual"), CommandLine::tr("With --import: write the measured rows only, without the parts looked at and the Check column.")},
    });
    // This only feeds the help text. The parser doesn't limit the number of positional arguments;
    // ParseCommandLine counts them itself.
    parser.addPositionalArgument(QStringLiteral("WORKBOOK"),
                                 CommandLine::tr("The component list (.xls, .xlsx or .ods) to open at start."),
                                 QStringLiteral("[WORKBOOK]"));
}

// The text carries no line end, because main adds one for errors. It starts with the application
// name, so that has to be set before parsing.
CommandLine Failure(const QString &reason)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.text = QStringLiteral("%1: %2").arg(QCoreApplication::applicationName(), reason);
    line.exitCode = kCommandLineErrorExit;
    return line;
}
}

QString VersionText()
{
    QString text = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QStringLiteral(KETRIN_VERSION));
    const QString describe = QString::fromUtf8(kGitDescribe);
    // Without a describe text the version stands alone, with no empty parentheses after it.
    if (!describe.isEmpty())
        text += QStringLiteral(" (%1)").arg(describe);
    return text;
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    AddOptions(parser);
    // parse() reports a failure by its return value, where process() would print and exit by
    // itself. An unknown option or a missing value is refused here, even next to --help.
    if (!parser.parse(arguments))
        return Failure(parser.errorText());

    // Starts as a Run with exit code 0 and no workbook, so the branches below set only what
    // differs.
    CommandLine line;
    // This parser runs before the window system's options are known, so --help-all has no more
    // to show than --help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::Help;
        line.text = parser.helpText();
        return line;
    }
    // Tested after help, so help wins when both are given. Both come before the import rules:
    // --version --bom b.csv prints the version and is not refused.
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::Version;
        // main writes this text as it is, so the line end is added here.
        line.text = VersionText() + QLatin1Char('\n');
        return line;
    }

    const QStringList positional = parser.positionalArguments();
    // These names must match those declared in AddOptions, since isSet() is false for an
    // undeclared name and the check below would then miss it.
    const QStringList importOnly = {QStringLiteral("bom"), QStringLiteral("board"), QStringLiteral("side"), QStringLiteral("output"),
                                    QStringLiteral("force"), QStringLiteral("no-conditions"),
                                    QStringLiteral("part-number"), QStringLiteral("part-name"), QStringLiteral("part-revision"), QStringLiteral("drawing-number"), QStringLiteral("drawing-revision"), QStringLiteral("bom-revision"), QStringLiteral("customer"), QStringLiteral("lot"), QStringLiteral("fai"), QStringLiteral("fai-reason"),
                                    QStringLiteral("no-visual")};
    if (parser.isSet(QStringLiteral("import"))) {
        // --import takes one value, so in --import top.csv bottom.csv the second name is
        // positional and is refused; the option has to be repeated.
        if (!positional.isEmpty())
            return Failure(CommandLine::tr("--import writes a workbook and opens none; \"%1\" is one too many.")
                               .arg(positional.first()));
        line.action = CommandLine::Action::Import;
        // values() keeps all the placements in the order given, where value() would return only
        // the last. With --import top.csv --import bottom.csv, placement is top.csv and
        // otherPlacements holds bottom.csv. The list has an entry because the option is set.
        const QStringList placements = parser.values(QStringLiteral("import"));
        line.import.placement = placements.first();
        line.import.otherPlacements = placements.mid(1);
        // An option left out gives an empty string, and a repeated one its last value. Whether the
        // files exist is not checked here.
        line.import.bom = parser.value(QStringLiteral("bom"));
        line.import.board = parser.value(QStringLiteral("board"));
        line.import.output = parser.value(QStringLiteral("output"));
        line.import.force = parser.isSet(QStringLiteral("force"));
        line.import.conditions = !parser.isSet(QStringLiteral("no-conditions"));
        // Trimming makes a value of spaces only the same as one left out.
        line.import.fai.partNumber = parser.value(QStringLiteral("part-number")).trimmed();
        line.import.fai.partName = parser.value(QStringLiteral("part-name")).trimmed();
        line.import.fai.partRevision = parser.value(QStringLiteral("part-revision")).trimmed();
        line.import.fai.drawingNumber = parser.value(QStringLiteral("drawing-number")).trimmed();
        line.import.fai.drawingRevision = parser.value(QStringLiteral("drawing-revision")).trimmed();
        line.import.fai.bomRevision = parser.value(QStringLiteral("bom-revision")).trimmed();
        line.import.fai.customer = parser.value(QStringLiteral("customer")).trimmed();
        line.import.fai.lot = parser.value(QStringLiteral("lot")).trimmed();
        line.import.fai.kind = parser.value(QStringLiteral("fai")).trimmed();
        line.import.fai.reason = parser.value(QStringLiteral("fai-reason")).trimmed();
        // Lower case must come before FaiProblem looks at the kind, so --fai FULL is checked and
        // passed on as full.
        line.import.fai.kind = line.import.fai.kind.toLower();
        if (const QString problem = FaiProblem(line.import.fai); !problem.isEmpty())
            return Failure(problem);
        line.import.visual = !parser.isSet(QStringLiteral("no-visual"));
        // Parsed only when given, so a missing --side keeps the default of ImportOptions instead
        // of being refused as an empty value.
        if (parser.isSet(QStringLiteral("side"))) {
            line.import.side = ParseSideOption(parser.value(QStringLiteral("side")));
            if (!line.import.side)
                return Failure(CommandLine::tr("--side takes top or bottom, not \"%1\".").arg(parser.value(QStringLiteral("side"))));
        }
        return line;
    }
    // Reached only without --import. The first match in list order is named, whatever the order
    // typed: --force --bom b.csv complains about --bom.
    for (const QString &name : importOnly)
        if (parser.isSet(name))
            return Failure(CommandLine::tr("--%1 goes with --import.").arg(name));
    if (positional.size() > 1)
        return Failure(
            CommandLine::tr("Only one workbook can be opened; \"%1\" is one too many.").arg(positional.at(1)));
    if (!positional.isEmpty()) {
        // A relative name is looked up from the current folder.
        const QFileInfo file(positional.first());
        if (!file.exists())
            return Failure(CommandLine::tr("The workbook \"%1\" does not exist.").arg(positional.first()));
        // A folder exists too, so it passes the check above and gets its own message here.
        if (!file.isFile())
            return Failure(CommandLine::tr("\"%1\" is not a file.").arg(positional.first()));
        line.workbook = file.absoluteFilePath();
    }
    return line;
}
