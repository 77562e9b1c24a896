#include "app/cinspectionapp.h"

#include "app/cinspectiondlg.h"
#include "station/station.h"
#include "app/translation.h"
#include "app/whenshown.h"

CInspectionApp::CInspectionApp(int &argc, char **argv) : QApplication(argc, argv)
{
    SetIdentity();
    InstallTranslation();
}

void CInspectionApp::SetIdentity()
{
    // The title is the program file's base name, as Qt takes it; it captions every message.
    QCoreApplication::setApplicationVersion(QStringLiteral(KETRIN_VERSION));
}

int CInspectionApp::InitInstance(const QString &workbook)
{
    // The station first: the window is handed it and only shows what it does.
    Station station;
    CInspectionDlg dlg(station);
    if (!workbook.isEmpty()) {
        // The window comes up first; the office starts behind it.
        WhenFirstShown(&dlg, [&dlg, workbook] { dlg.RunHandler([&dlg, workbook] { dlg.OpenWorkbook(workbook); }); });
    }
    dlg.exec();
    return 0;
}
