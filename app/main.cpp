#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "app/cinspectionapp.h"
#include "app/commandline.h"
#include "app/translation.h"
#include "cad/importcommand.h"

int main(int argc, char **argv)
{
    // The command line is read before any window system is needed: --help, --version and a
    // bad argument work without a display.
    CommandLine line;
    {
        QCoreApplication core(argc, argv);
        CInspectionApp::SetIdentity();
        InstallTranslation();
        line = ParseCommandLine(QCoreApplication::arguments());
        if (line.action == CommandLine::Action::Import) {
            // The workbook is built from CAD files without a window.
            QTextStream out(stdout);
            QTextStream err(stderr);
            return RunImportCommand(line.import, out, err);
        }
        if (line.action != CommandLine::Action::Run) {
            std::FILE *out = line.action == CommandLine::Action::Error ? stderr : stdout;
            std::fputs(line.text.toLocal8Bit().constData(), out);
            if (line.action == CommandLine::Action::Error)
                std::fputc('\n', out);
            return line.exitCode;
        }
    }
    CInspectionApp app(argc, argv);
    return app.InitInstance(line.workbook);
}
