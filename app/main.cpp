#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstring>

#include "app/cinspectionapp.h"
#include "cad/importcommand.h"

namespace {

// ketrin --import PLACEMENT [--bom BOM] [--side top|bottom] --output WORKBOOK [--force]:
// the workbook is written without a window (and without a display).
int RunImport(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds a component workbook from a board's CAD exports."));
    const QCommandLineOption import(QStringLiteral("import"), QStringLiteral("The placement file."), QStringLiteral("PLACEMENT"));
    const QCommandLineOption bom(QStringLiteral("bom"), QStringLiteral("The bill of materials."), QStringLiteral("BOM"));
    const QCommandLineOption side(QStringLiteral("side"), QStringLiteral("Only this side: top or bottom."), QStringLiteral("top|bottom"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The workbook to write (.xls, .xlsx, .ods)."),
                                    QStringLiteral("WORKBOOK"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing workbook."));
    parser.addOptions({import, bom, side, output, force});
    parser.addHelpOption();
    if (!parser.parse(app.arguments())) {
        err << app.applicationName() << ": " << parser.errorText() << Qt::endl;
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << app.applicationName() << ": unexpected argument \"" << parser.positionalArguments().first() << "\"" << Qt::endl;
        return 2;
    }
    ImportOptions options;
    options.placement = parser.value(import);
    options.bom = parser.value(bom);
    options.output = parser.value(output);
    options.force = parser.isSet(force);
    if (parser.isSet(side)) {
        options.side = ParseSideOption(parser.value(side));
        if (!options.side) {
            err << app.applicationName() << ": --side takes top or bottom, not \"" << parser.value(side) << "\"" << Qt::endl;
            return 2;
        }
    }
    return RunImportCommand(options, out, err);
}

bool WantsImport(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--import") == 0 || std::strncmp(argv[i], "--import=", 9) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (WantsImport(argc, argv))
        return RunImport(argc, argv);
    CInspectionApp app(argc, argv);
    return app.InitInstance();
}
