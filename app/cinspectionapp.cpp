#include "app/cinspectionapp.h"

#include "app/cinspectiondlg.h"

CInspectionApp::CInspectionApp(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title is the program file's base name, as Qt takes it; it captions every message.
    setApplicationVersion(QStringLiteral(KETRIN_VERSION));
}

int CInspectionApp::InitInstance()
{
    CInspectionDlg dlg;
    dlg.exec();
    return 0;
}
