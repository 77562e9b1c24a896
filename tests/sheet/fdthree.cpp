// Starts a link as the first thing it does, with descriptor 3 free, so that the lifeline's
// read end is made as descriptor 3 itself; then reads a cell through it. Prints the cell's
// text, or the error, and exits 0 only when the cell was read.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "sheet/officelink.h"

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    ::close_range(3, ~0U, 0);
    // With 0, 1 and 2 open and 3 free, the lifeline's read end is made as descriptor 3.
    const bool lifelineWasThree = ::fcntl(3, F_GETFD) < 0 && errno == EBADF;
    OfficeLink link;
    link.Start();
    try {
        link.Open(QString::fromLocal8Bit(argv[1]));
        const QString text = CellText(link.Cell(2, 1));
        std::printf("%s %s\n", lifelineWasThree ? "free" : "taken", text.toLocal8Bit().constData());
        std::fflush(stdout);
    } catch (const SheetError &e) {
        std::printf("error %s\n", e.what());
        link.Quit();
        return 1;
    }
    link.Quit();
    return 0;
}
