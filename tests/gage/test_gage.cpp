#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

#include "gage/cgagedlg.h"
#include "gage/gagestudy.h"
#include "journal/journal.h"
#include "pgserver.h"
#include "results/resultssettings.h"
#include "supervisor/model.h"
#include "supervisor/stats.h"
#include "supervisor/store.h"

namespace {
// The AIAG Measurement Systems Analysis Reference Manual, 4th ed.: its study of 10 parts,
// appraisers A, B, C, 3 trials ([appraiser][trial][part]). Its ANOVA figures as published for
// these data (Minitab's crossed study of them, tolerance 8): %study variation 27.86, %tolerance
// 22.68, 4 distinct categories.
const double kAiag[3][3][10] = {
    {{0.29, -0.56, 1.34, 0.47, -0.80, 0.02, 0.59, -0.31, 2.26, -1.36},
     {0.41, -0.68, 1.17, 0.50, -0.92, -0.11, 0.75, -0.20, 1.99, -1.25},
     {0.64, -0.58, 1.27, 0.64, -0.84, -0.21, 0.66, -0.17, 2.01, -1.31}},
    {{0.08, -0.47, 1.19, 0.01, -0.56, -0.20, 0.47, -0.63, 1.80, -1.68},
     {0.25, -1.22, 0.94, 1.03, -1.20, 0.22, 0.55, 0.08, 2.12, -1.62},
     {0.07, -0.68, 1.34, 0.20, -1.28, 0.06, 0.83, -0.34, 2.19, -1.50}},
    {{0.04, -1.38, 0.88, 0.14, -1.46, -0.29, 0.02, -0.46, 1.77, -1.49},
     {-0.11, -1.13, 1.09, 0.20, -1.07, -0.67, 0.01, -0.56, 1.45, -1.77},
     {-0.15, -0.96, 0.67, 0.11, -1.45, -0.49, 0.21, -0.49, 1.87, -2.16}},
};

TEST(GageOrder, EveryPartOnceForEachOperatorAndTrialInAnOrderDrawn)
{
    const std::vector<GageStep> order = GageOrder(10, 3, 3, 42);
    ASSERT_EQ(order.size(), 90u);
    std::set<std::tuple<int, int, int>> seen;
    for (size_t i = 0; i < order.size(); ++i) {
        const GageStep &s = order[i];
        EXPECT_TRUE(seen.insert({s.part, s.operatorIndex, s.trial}).second);
        // Trial after trial, each operator's ten in a block of their own.
        EXPECT_EQ(s.trial, static_cast<int>(i / 30) + 1);
        EXPECT_EQ(s.operatorIndex, static_cast<int>(i / 10) % 3);
        EXPECT_GE(s.part, 1);
        EXPECT_LE(s.part, 10);
    }
    // Drawn: the blocks are not all in the parts' order, nor all alike; the same seed, the same order.
    int inOrder = 0;
    std::set<std::vector<int>> blocks;
    for (int b = 0; b < 9; ++b) {
        std::vector<int> parts;
        for (int k = 0; k < 10; ++k)
            parts.push_back(order[static_cast<size_t>(b * 10 + k)].part);
        inOrder += std::is_sorted(parts.begin(), parts.end());
        blocks.insert(parts);
    }
    EXPECT_EQ(inOrder, 0);
    EXPECT_EQ(blocks.size(), 9u);
    EXPECT_EQ(GageOrderText(GageOrder(10, 3, 3, 42)), GageOrderText(order));
    EXPECT_NE(GageOrderText(GageOrder(10, 3, 3, 43)), GageOrderText(order));
    const std::vector<GageStep> back = GageOrderFromText(GageOrderText(order));
    ASSERT_EQ(back.size(), order.size());
    EXPECT_EQ(back[17].part, order[17].part);
    EXPECT_TRUE(GageOrderFromText("1:2").empty());
    QString error;
    EXPECT_EQ(GageOperators(" Ann, Bob ;Carl", &error), (QStringList{"Ann", "Bob", "Carl"}));
    EXPECT_TRUE(GageOperators("Ann", &error).isEmpty());
    EXPECT_TRUE(error.contains("2 to 10")) << error.toStdString();
    EXPECT_TRUE(GageOperators("Ann, Ann", &error).isEmpty());
    EXPECT_TRUE(error.contains("twice"));
}

// The dialog as the operator uses it: the study set up, each value typed where it is asked for;
// the journal keeps them, the station sends them, and the server's study gives the published figures.
TEST(GageStudy, TheDialogsValuesReachTheServerAndGiveThePublishedFigures)
{
    QTemporaryDir dir;
    Journal::Options options;
    options.station = QStringLiteral("line-g");
    options.keepUnsent = true;
    auto journal = std::make_unique<Journal>(dir.filePath("data"), options);
    QStringList problems;
    QObject::connect(journal.get(), &Journal::Problem, [&](const QString &m) { problems << m; });
    ASSERT_TRUE(journal->Open()) << problems.join("; ").toStdString();
    GageStudyRecord study;
    study.loc = QStringLiteral("R7");
    study.unit = QStringLiteral("mm");
    study.lsl = -4;
    study.usl = 4;
    CGageDlg dialog(study, [&](const GageStudyRecord *s, const GageValueRecord *v) {
        if (s)
            journal->RecordGageStudy(*s);
        if (v)
            journal->RecordGageValue(*v);
    });
    dialog.SetSeed(7);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto *name = dialog.findChild<QLineEdit *>("gageName");
    auto *operators = dialog.findChild<QLineEdit *>("gageOperators");
    auto *start = dialog.findChild<QPushButton *>("gageStart");
    auto *value = dialog.findChild<QLineEdit *>("gageValue");
    auto *problem = dialog.findChild<QLabel *>("gageProblem");
    auto *next = dialog.findChild<QLabel *>("gageNext");
    ASSERT_TRUE(name && operators && start && value && problem && next);
    name->setText("AIAG study");
    // One operator is not a study.
    operators->setText("A");
    start->click();
    EXPECT_TRUE(problem->text().contains("2 to 10")) << problem->text().toStdString();
    EXPECT_TRUE(dialog.Order().empty());
    operators->setText("A, B, C");
    start->click();
    ASSERT_EQ(dialog.Order().size(), 90u);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(dialog.findChild<QTableWidget *>("gageOrder")->rowCount(), 90);
    // Not a number: said, nothing recorded.
    QTest::keyClicks(value, "abc");
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_TRUE(problem->text().contains("not a number")) << problem->text().toStdString();
    EXPECT_EQ(dialog.Done(), 0);
    value->clear();
    for (const GageStep &s : dialog.Order()) {
        const QString asked = next->text();
        EXPECT_TRUE(asked.contains(QStringLiteral("%1 measures part %2 (trial %3)")
                                       .arg(QChar('A' + s.operatorIndex))
                                       .arg(s.part)
                                       .arg(s.trial)))
            << asked.toStdString();
        QTest::keyClicks(value, QString::number(kAiag[s.operatorIndex][s.trial - 1][s.part - 1]));
        QTest::keyClick(value, Qt::Key_Return);
    }
    EXPECT_EQ(dialog.Done(), 90);
    EXPECT_TRUE(dialog.isVisible());  // Enter recorded each value and closed nothing
    EXPECT_TRUE(next->text().contains("complete"));
    EXPECT_FALSE(value->isEnabled());
    const QString path = journal->FilePath();
    journal.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gage-journal");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT count(*), count(DISTINCT operator) FROM gage_value") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 90);
        EXPECT_EQ(q.value(1).toInt(), 3);
        ASSERT_TRUE(q.exec("SELECT station, parts, operators, trials, run_order, loc FROM gage_study") && q.next());
        EXPECT_EQ(q.value(0).toString(), "line-g");
        EXPECT_EQ(q.value(1).toInt(), 10);
        EXPECT_EQ(q.value(4).toString(), GageOrderText(dialog.Order()));
        EXPECT_EQ(q.value(5).toString(), "R7");
    }
    QSqlDatabase::removeDatabase("gage-journal");

    PgServer server;
    if (!server.Available())
        GTEST_SKIP() << server.Problem().toStdString();
    ASSERT_TRUE(server.MakeSchema("postgres", {"line-g"}));
    QProcess replicator;
    replicator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    replicator.start(KETRIN_REPLICATOR, {path, QStringLiteral("host=%1 port=5432 user=line-g dbname=postgres").arg(server.Dir()),
                                         "line-g"});
    ASSERT_TRUE(replicator.waitForFinished(120000));
    ASSERT_EQ(replicator.readAllStandardOutput().trimmed(), "sent");
    ResultsStore store(PrepareServerConnection(server.ConnInfo()).options);
    std::vector<GageStudy> studies;
    QString error;
    ASSERT_TRUE(store.GageStudies(&studies, &error)) << error.toStdString();
    ASSERT_EQ(studies.size(), 1u);
    EXPECT_EQ(studies[0].station, "line-g");
    EXPECT_EQ(studies[0].values, 90);
    GageStudy g;
    std::vector<GageValue> values;
    ASSERT_TRUE(store.Gage(studies[0].uuid, &g, &values, &error)) << error.toStdString();
    const auto table = GageTable(g, values, nullptr);
    ASSERT_TRUE(table);
    const auto anova = Stats::AnalyseGage(*table);
    ASSERT_TRUE(anova);
    EXPECT_NEAR(anova->PercentOfStudy(), 27.86, 5e-3);
    EXPECT_NEAR(*anova->PercentOfTolerance(*g.usl - *g.lsl), 22.68, 5e-3);
    EXPECT_EQ(anova->DistinctCategories(), 4);
}
}  // namespace
