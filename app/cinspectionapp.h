#pragma once

#include <QApplication>

// The application: runs the main dialog and ends when it ends.
class CInspectionApp : public QApplication {
    Q_OBJECT
public:
    CInspectionApp(int &argc, char **argv);
    int InitInstance();
};
