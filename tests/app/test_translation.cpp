/*
 * Checks the interface language from three sides: how it is chosen, whether the translation source
 * file is complete and current, and what the windows show once the compiled translation is
 * installed. ReadTs turns the .ts file into a flat list of messages, which the two file tests
 * examine. The window tests share a fixture that installs the translator before the test body and
 * removes it afterwards, so windows built in the body pick up English. HasChinese is the common
 * test for text left untranslated.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "app/caboutdlg.h"
#include "app/translation.h"
#include "res/templates.h"
#include "testdlg.h"

namespace {
const QString kTsFile = QStringLiteral(KETRIN_SOURCE_DIR "/res/ketrin_en.ts");

// Covers CJK punctuation, ideographs and full-width forms, so a translation that merely kept a
// full-width colon (U+FF1A) is caught as well.
bool HasChinese(const QString &text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

TEST(TranslationChoice, ChineseDesktopsKeepTheOriginalTextsKetrinLangDecidesFirst)
{
    using L = UiLanguage;
    // The first language of the desktop's list decides: en-GB before zh-CN gives English. A
    // ketrinLang value overrides the desktop, with blanks and case ignored, as " EN " shows. An
    // unknown value such as "fr" gives a warning and falls back to the desktop's choice, so it
    // ends in Original on zh_CN and in English on en_US.
    const struct {
        const char *ketrinLang;
        QStringList ui;
        UiLanguage language;
        bool warned;
    } cases[] = {
        {"", QLocale("en_US").uiLanguages(), L::English, false},
        {"", QLocale("de_DE").uiLanguages(), L::English, false},
        {"", QLocale("zh_CN").uiLanguages(), L::Original, false},
        {"", QLocale("zh_TW").uiLanguages(), L::Original, false},
        {"", {"zh-Hans-CN", "en-US"}, L::Original, false},
        {"", {"en-GB", "zh-CN"}, L::English, false},
        {"", QLocale::c().uiLanguages(), L::English, false},
        {"zh", QLocale("en_US").uiLanguages(), L::Original, false},
        {"en", QLocale("zh_CN").uiLanguages(), L::English, false},
        {" EN ", QLocale("zh_CN").uiLanguages(), L::English, false},
        {"fr", QLocale("zh_CN").uiLanguages(), L::Original, true},
        {"fr", QLocale("en_US").uiLanguages(), L::English, true},
    };
    for (const auto &c : cases) {
        const LanguageChoice choice = ChooseLanguage(QString::fromLatin1(c.ketrinLang), c.ui);
        // Names the failing row, since all rows run through the same two expectations.
        const std::string what = std::string(c.ketrinLang) + " / " + c.ui.join(',').toStdString();
        EXPECT_EQ(choice.language, c.language) << what;
        EXPECT_EQ(!choice.warning.isEmpty(), c.warned) << what;
    }
}

struct TsMessage {
    QString context, source, translation, type;
    bool hasTranslation = false;
};

// Collects the messages in file order, each with the context it stands under. A file that cannot
// be opened gives an empty list without a failure here, so callers that loop over the result must
// check its size first.
std::vector<TsMessage> ReadTs(const QString &path)
{
    std::vector<TsMessage> messages;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&f);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // The context's name comes before its messages in the file, so it is kept and applied
            // to each message until the next name element.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            TsMessage m;
            m.context = context;
            // Runs to the message's own end tag. The atEnd() test also stops it on malformed XML,
            // where that end tag would never come.
            while (!(xml.isEndElement() && xml.name() == QLatin1String("message")) && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
                    m.source = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
                    // Kept apart from the text, so a missing element can be told from an empty
                    // one.
                    m.hasTranslation = true;
                    // The attributes belong to the start tag, so they are read before
                    // readElementText() moves the reader on to the end tag.
                    m.type = xml.attributes().value(QLatin1String("type")).toString();
                    m.translation = xml.readElementText();
                }
            }
            messages.push_back(m);
        }
    }
    // A parse error ends the loop early with a shortened list; this makes it visible instead of
    // passing for a small file.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

TEST(EnglishTranslation, EveryTextHasAFinishedEnglishTranslation)
{
    const std::vector<TsMessage> messages = ReadTs(kTsFile);
    // Guards the loop below, which would pass without checking anything if the file could not be
    // read.
    ASSERT_GT(messages.size(), 50u);
    for (const TsMessage &m : messages) {
        const std::string what = (m.context + " / " + m.source).toStdString();
        EXPECT_TRUE(m.hasTranslation) << what;
        // A finished entry has no type attribute; Qt's tools mark the others with one, such as
        // "unfinished".
        EXPECT_TRUE(m.type.isEmpty()) << what << " is " << m.type.toStdString();
        EXPECT_FALSE(m.translation.isEmpty()) << what;
        EXPECT_FALSE(HasChinese(m.translation)) << what << " -> " << m.translation.toStdString();
        // Every %1, %2 of the source stays in the translation.
        static const QRegularExpression place(QStringLiteral("%\\d"));
        QStringList from, to;
        for (const auto &x : place.globalMatch(m.source))
            from << x.captured();
        for (const auto &x : place.globalMatch(m.translation))
            to << x.captured();
        // Word order may differ between the languages, so the markers are compared sorted: "%2 of
        // %1" matches a source with %1 before %2. Repeats still count, so a marker used twice must
        // appear twice.
        from.sort();
        to.sort();
        EXPECT_EQ(from, to) << what;
    }
}

TEST(EnglishTranslation, TheTranslationFileHoldsEveryTextOfTheSources)
{
    // lupdate over the sources, into a copy: the copy must come out as the file is. A difference
    // is a text of the sources that is not in the file yet, or one that is no longer used:
    // bash scripts/update-translations.sh brings the file up to date.
    QTemporaryDir dir;
    const QString copy = dir.filePath("ketrin_en.ts");
    ASSERT_TRUE(QFile::copy(kTsFile, copy));
    QProcess update;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script inherits the environment of the test and gets the path of lupdate from the build
    // in LUPDATE.
    env.insert("LUPDATE", QStringLiteral(KETRIN_LUPDATE));
    update.setProcessEnvironment(env);
    update.start("bash", {QStringLiteral(KETRIN_SOURCE_DIR "/scripts/update-translations.sh"), copy});
    // Waits up to five minutes. It also fails when bash cannot be started, before the exit code is
    // looked at.
    ASSERT_TRUE(update.waitForFinished(300000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

    const std::vector<TsMessage> now = ReadTs(kTsFile), updated = ReadTs(copy);
    QStringList missing, unused;
    for (const TsMessage &u : updated) {
        // A text is identified by context and source together, so the same words in two contexts
        // are two entries. The translation plays no part in the match.
        const bool known = std::any_of(now.begin(), now.end(), [&](const TsMessage &m) {
            return m.context == u.context && m.source == u.source;
        });
        if (!known)
            missing << u.context + " / " + u.source;
    }
    for (const TsMessage &m : now) {
        const bool used = std::any_of(updated.begin(), updated.end(), [&](const TsMessage &u) {
            return m.context == u.context && m.source == u.source;
        });
        if (!used)
            unused << m.context + " / " + m.source;
    }
    EXPECT_TRUE(missing.isEmpty()) << "not in res/ketrin_en.ts: " << missing.join("\n").toStdString();
    EXPECT_TRUE(unused.isEmpty()) << "no longer in the sources: " << unused.join("\n").toStdString();
    // The two lists name the texts that differ; this byte comparison also catches what they cannot
    // see, such as changed order or layout.
    QFile a(kTsFile), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll()) << "res/ketrin_en.ts is not as scripts/update-translations.sh leaves it";
}

// The program's windows with the English translation installed, as on an English desktop.
class EnglishWindows : public ::testing::Test {
protected:
    QTranslator translator;
    void SetUp() override
    {
        // Fatal, so that no window test runs against the original texts when the compiled file
        // cannot be loaded.
        ASSERT_TRUE(translator.load(QStringLiteral("ketrin_en"), QStringLiteral(KETRIN_QM_DIR)));
        QCoreApplication::installTranslator(&translator);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    // Every text a window shows: its title, buttons, labels, frames, menus and list headers.
    static QStringList TextsOf(QWidget *window)
    {
        // The order is fixed by kind: title, buttons, labels, frames, menu entries, headers. The
        // About test compares the whole list and depends on it. Children are found at any depth,
        // and menu separators add empty strings, which do no harm to the Chinese check.
        QStringList texts{window->windowTitle()};
        for (auto *b : window->findChildren<QPushButton *>())
            texts << b->text();
        for (auto *l : window->findChildren<QLabel *>())
            texts << l->text();
        for (auto *g : window->findChildren<QGroupBox *>())
            texts << g->title();
        for (auto *m : window->findChildren<QMenu *>())
            for (QAction *a : m->actions())
                texts << a->text();
        for (auto *t : window->findChildren<QTableView *>())
            for (int c = 0; c < t->model()->columnCount(); ++c)
                texts << t->model()->headerData(c, Qt::Horizontal).toString();
        return texts;
    }
    static void ExpectEnglish(const QStringList &texts)
    {
        for (const QString &t : texts)
            EXPECT_FALSE(HasChinese(t)) << t.toStdString();
    }
};

TEST_F(EnglishWindows, EveryTemplateTextHasATranslation)
{
    // The template's name doubles as the translation context, so it must match the context in the
    // .ts file letter for letter.
    const struct {
        const char *name;
        const DialogTemplate &t;
    } templates[] = {{"IDD_INSPECTION", InspectionTemplate()}, {"IDD_ABOUT", AboutTemplate()}, {"IDD_ORIGIN", OriginTemplate()}};
    for (const auto &d : templates) {
        EXPECT_FALSE(translator.translate(d.name, d.t.caption).isEmpty()) << d.name << " " << d.t.caption;
        for (const ControlTemplate &c : d.t.controls) {
            // Controls without text have nothing to look up, and an empty result would count as a
            // missing translation.
            if (*c.text) {
                EXPECT_FALSE(translator.translate(d.name, c.text).isEmpty()) << d.name << " " << c.text;
            }
        }
    }
}

TEST_F(EnglishWindows, TheMainWindowAndItsMenuAreEnglish)
{
    TestDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QStringList texts = TextsOf(&dlg);
    ExpectEnglish(texts);
    EXPECT_TRUE(texts.contains("&Close"));
    EXPECT_TRUE(texts.contains("&About Ketrin..."));
    EXPECT_TRUE(texts.contains("Open  File"));
    EXPECT_TRUE(texts.contains("std value"));
    EXPECT_EQ(CInspectionDlg::OpenFileFilters(),
              (QStringList{"Workbooks (*.xls *.xlsx *.ods)", "Excel documents (*.xls)", "Excel workbooks (*.xlsx)",
                           "OpenDocument spreadsheets (*.ods)", "All files (*)"}));
}

TEST_F(EnglishWindows, TheAboutAndOriginDialogsAreEnglish)
{
    CAboutDlg about;
    ExpectEnglish(TextsOf(&about));
    // The empty entry is a label without text; it comes after the button because labels are
    // collected after buttons.
    EXPECT_EQ(TextsOf(&about), (QStringList{"About Ketrin", "OK", "", "Ketrin version 1.0"}));

    COriginDlg origin;
    ExpectEnglish(TextsOf(&origin));
    EXPECT_EQ(origin.windowTitle(), "Dialog");
    QStringList refusals;
    // Gathers the refusals so that they can be compared in order. Each failing UpdateData(true)
    // adds one: "abc" is no integer, and 2000 is one but lies above 1215.
    origin.m_showMessage = [&](const QString &text) { refusals << text; };
    origin.show();
    origin.m_ctlOffsetX->setText("abc");
    EXPECT_FALSE(origin.UpdateData(true));
    origin.m_ctlOffsetX->setText("2000");
    EXPECT_FALSE(origin.UpdateData(true));
    EXPECT_EQ(refusals, (QStringList{"Please enter an integer.", "Please enter an integer between 0 and 1215."}));
}

TEST_F(EnglishWindows, TheMeterMessagesAreEnglish)
{
    QTemporaryDir dir;
    // A path inside a fresh temporary folder does not exist, so opening the port fails on any
    // machine. It is set before OnConnectLcr and removed after it, so that later tests in this
    // process do not inherit it.
    qputenv("KETRIN_METER_PORT", dir.filePath("no-such-tty").toLocal8Bit());
    TestDlg dlg;
    dlg.OnConnectLcr();
    qunsetenv("KETRIN_METER_PORT");
    EXPECT_EQ(dlg.messages, (QStringList{"Could not open COM1!", "Could not write to the serial port!"}));
}

TEST_F(EnglishWindows, WithoutTheTranslationTheOriginalTextsAreShown)
{
    // Taken out before the window is built, so its texts are never translated. TearDown removes it
    // a second time, which has no effect.
    QCoreApplication::removeTranslator(&translator);
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于 Ketrin"));
    EXPECT_EQ(CInspectionDlg::OpenFileFilters().at(1), QString::fromUtf8("Excel文档(*.xls)"));
}
}
