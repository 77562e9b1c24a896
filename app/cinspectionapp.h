#pragma once

#include <QApplication>

// The application: runs the main dialog and ends when it ends.
class CInspectionApp : public QApplication {
    Q_OBJECT
public:
    CInspectionApp(int &argc, char **argv);
    // Name and version of the program, set on whichever application object exists.
    static void SetIdentity();
    // workbook: opened at start as Open File would, once the window is up; empty for none.
    int InitInstance(const QString &workbook = QString());
};
