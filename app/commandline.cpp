#include "app/commandline.h"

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
        {QStringLiteral("no-visual"), CommandLine::tr("With --import: write the measured rows only, without the parts looked at and the Check column.")},
    });
    parser.addPositionalArgument(QStringLiteral("WORKBOOK"),
                                 CommandLine::tr("The component list (.xls, .xlsx or .ods) to open at start."),
                                 QStringLiteral("[WORKBOOK]"));
}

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
    if (!describe.isEmpty())
        text += QStringLiteral(" (%1)").arg(describe);
    return text;
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    AddOptions(parser);
    if (!parser.parse(arguments))
        return Failure(parser.errorText());

    CommandLine line;
    // This parser runs before the window system's options are known, so --help-all has no more
    // to show than --help.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::Version;
        line.text = VersionText() + QLatin1Char('\n');
        return line;
    }

    const QStringList positional = parser.positionalArguments();
    const QStringList importOnly = {QStringLiteral("bom"), QStringLiteral("board"), QStringLiteral("side"), QStringLiteral("output"),
                                    QStringLiteral("force"), QStringLiteral("no-conditions"),
                                    QStringLiteral("no-visual")};
    if (parser.isSet(QStringLiteral("import"))) {
        if (!positional.isEmpty())
            return Failure(CommandLine::tr("--import writes a workbook and opens none; \"%1\" is one too many.")
                               .arg(positional.first()));
        line.action = CommandLine::Action::Import;
        const QStringList placements = parser.values(QStringLiteral("import"));
        line.import.placement = placements.first();
        line.import.otherPlacements = placements.mid(1);
        line.import.bom = parser.value(QStringLiteral("bom"));
        line.import.board = parser.value(QStringLiteral("board"));
        line.import.output = parser.value(QStringLiteral("output"));
        line.import.force = parser.isSet(QStringLiteral("force"));
        line.import.conditions = !parser.isSet(QStringLiteral("no-conditions"));
        line.import.visual = !parser.isSet(QStringLiteral("no-visual"));
        if (parser.isSet(QStringLiteral("side"))) {
            line.import.side = ParseSideOption(parser.value(QStringLiteral("side")));
            if (!line.import.side)
                return Failure(CommandLine::tr("--side takes top or bottom, not \"%1\".").arg(parser.value(QStringLiteral("side"))));
        }
        return line;
    }
    for (const QString &name : importOnly)
        if (parser.isSet(name))
            return Failure(CommandLine::tr("--%1 goes with --import.").arg(name));
    if (positional.size() > 1)
        return Failure(
            CommandLine::tr("Only one workbook can be opened; \"%1\" is one too many.").arg(positional.at(1)));
    if (!positional.isEmpty()) {
        const QFileInfo file(positional.first());
        if (!file.exists())
            return Failure(CommandLine::tr("The workbook \"%1\" does not exist.").arg(positional.first()));
        if (!file.isFile())
            return Failure(CommandLine::tr("\"%1\" is not a file.").arg(positional.first()));
        line.workbook = file.absoluteFilePath();
    }
    return line;
}
