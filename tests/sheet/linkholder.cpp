// Opens a workbook through a link, tells the office's pid, profile and pipe, and waits to be
// killed: the test of what a killed program leaves behind. With a second argument it then saves
// the workbook under that name (and says "saved" when done), to be killed during the save.
#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

#include "sheet/officelink.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    OfficeLink link;
    link.Start();
    link.Open(QString::fromLocal8Bit(argv[1]));
    std::printf("%d\n%s\n%s\n", link.OfficePid(), link.ProfileDir().toLocal8Bit().constData(),
                link.PipeName().toLocal8Bit().constData());
    std::fflush(stdout);
    if (argc > 2) {
        link.SaveAs(QString::fromLocal8Bit(argv[2]));
        std::printf("saved\n");
        std::fflush(stdout);
    }
    for (;;)
        pause();
}
