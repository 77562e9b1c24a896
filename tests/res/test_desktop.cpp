/*
 * Checks the files that make the program known to a Linux desktop: the desktop entry, the
 * AppStream metainfo and the icon theme. The first two go to their outside validators through
 * RunTool and are then parsed here, so that their values can be compared with the program's name,
 * file kinds and version. The icon test compares the theme's files with what MainIconImage and
 * MainIconSvg produce. Paths and the version come from compile-time macros, so the working
 * directory plays no part.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QHash>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "res/mainicon.h"

namespace {
const QString kRes = QStringLiteral(KETRIN_SOURCE_DIR "/res");

struct Output {
    // Stays -1 when the tool could not start, ran longer than two minutes or crashed, so a
    // validator that is not installed fails the test instead of passing it.
    int exitCode = -1;
    QString text;
};
Output RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    // Validators may write to either stream; merged, whatever they say ends up in text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Output o;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        o.exitCode = p.exitCode();
    o.text = QString::fromLocal8Bit(p.readAll());
    return o;
}

TEST(DesktopEntry, ValidatesAndOpensTheThreeWorkbookKinds)
{
    const QString entry = kRes + "/ketrin.desktop";
    const Output v = RunTool("desktop-file-validate", {entry});
    EXPECT_EQ(v.exitCode, 0) << v.text.toStdString();
    // desktop-file-validate can print warnings or hints and still exit with 0, so the output has
    // to be empty as well.
    EXPECT_TRUE(v.text.trimmed().isEmpty()) << v.text.toStdString();

    // The keys of the [Desktop Entry] group, as a desktop reads them.
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QString> keys;
    QString group;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        // A header line changes the current group, which keeps keys of other groups out of the
        // table. Other lines are cut at the first '=' only: "Exec=a=b" gives key Exec and value
        // a=b.
        if (line.startsWith('['))
            group = line;
        else if (group == "[Desktop Entry]" && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Name"), "Ketrin");
    EXPECT_EQ(keys.value("Exec"), "ketrin %f");
    EXPECT_EQ(keys.value("Icon"), "ketrin");
    for (const char *key : {"GenericName", "Comment", "Categories"})
        EXPECT_FALSE(keys.value(key).isEmpty()) << key;
    // The list's closing semicolon would give an empty last part, hence SkipEmptyParts. The order
    // of the types is compared too.
    EXPECT_EQ(keys.value("MimeType").split(';', Qt::SkipEmptyParts),
              (QStringList{"application/vnd.ms-excel", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                           "application/vnd.oasis.opendocument.spreadsheet"}));
}

TEST(Metainfo, ValidatesAndNamesTheDesktopEntryAndThisVersion)
{
    const QString file = kRes + "/org.ketrin.ketrin.metainfo.xml";
    // Without --no-net the validator would try to reach the addresses named in the file, and the
    // result would depend on the network.
    const Output v = RunTool("appstreamcli", {"validate", "--no-net", file});
    EXPECT_EQ(v.exitCode, 0) << v.text.toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QString id, launchable;
    QStringList releases;
    // readElementText leaves the reader on the element's end tag, so the loop simply goes on from
    // there. Malformed XML also ends the loop, which is why hasError is asked before the values
    // are used.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("release"))
            releases << xml.attributes().value("version").toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(id + ".metainfo.xml", QFileInfo(file).fileName());
    EXPECT_EQ(launchable, "ketrin.desktop");
    // The newest release first, and it is the version being built.
    ASSERT_FALSE(releases.isEmpty());
    // Raising the program's version therefore needs a new release element at the top of the
    // metainfo.
    EXPECT_EQ(releases.first(), KETRIN_VERSION);
}

TEST(IconTheme, EverySizeIsTheProgramsOwnIconAndTheSvgDrawsTheSameShapes)
{
    const QString theme = QStringLiteral(KETRIN_ICON_THEME);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // %2 is used twice: size 48 gives 48x48/apps/ketrin.png.
        const QString path = QStringLiteral("%1/%2x%2/apps/ketrin.png").arg(theme).arg(size);
        QImage png(path);
        ASSERT_FALSE(png.isNull()) << path.toStdString();
        EXPECT_EQ(png.size(), QSize(size, size)) << path.toStdString();
        // QImage counts images of different formats as unequal, and the PNG reader picks its own
        // format, so both sides are converted first.
        EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), MainIconImage(size).convertToFormat(QImage::Format_ARGB32))
            << path.toStdString();
    }
    QFile svg(theme + "/scalable/apps/ketrin.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_EQ(text, MainIconSvg());
    QXmlStreamReader xml(text);
    QStringList shapes;
    QString viewBox;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Each element other than svg is listed in document order, so even a group around the
        // shapes would change the list.
        if (xml.name() == QLatin1String("svg"))
            viewBox = xml.attributes().value("viewBox").toString();
        else
            shapes << xml.name().toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(viewBox, "0 0 32 32");
    EXPECT_EQ(shapes, (QStringList{"line", "circle", "rect", "rect"}));
    // The SVG's colours are the painted icon's: the glass in the lens's middle, the plus, the handle.
    const QImage icon = MainIconImage(32);
    // QColor::name() gives lower-case #rrggbb, and the SVG has to write its colours in that form
    // to be found.
    for (const auto &[x, y] : {std::pair{12, 12}, std::pair{24, 5}, std::pair{27, 27}})
        EXPECT_TRUE(text.contains(QColor(icon.pixel(x, y)).name().toLatin1())) << x << "," << y;
}
}
