// Writes the program's icon into an icon theme folder: PNGs at the usual sizes and the
// scalable SVG, all from the icon the program itself shows.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "res/mainicon.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s THEME_FOLDER\n", argv[0]);
        return 2;
    }
    const QString theme = QFile::decodeName(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        if (!QDir().mkpath(folder) || !MainIconImage(size).save(folder + QStringLiteral("/ketrin.png"), "PNG")) {
            std::fprintf(stderr, "cannot write %s/ketrin.png\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = theme + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QStringLiteral("/ketrin.svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly) || svg.write(MainIconSvg()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}
