// Preloaded into the real program (LD_PRELOAD), plays the operator through the program's own
// widgets: Open File, the file dialog, locations and values typed with Enter, the answer to a
// message box, Save Data, closing. KETRIN_DRIVE says what to do:
//   enter    open KETRIN_DRIVE_WORKBOOK, scan KETRIN_DRIVE_SERIAL when set (into the value field,
//            at scanner speed), measure R1, C2 and V3, say "halfway" and wait
//            then tell every new window title; when the file KETRIN_DRIVE_AGAIN names is there,
//            measure R1 once more ("entered again R1 4.9")
//   restore  open it, press Enter on the box that comes up, Save Data, close the program
//   sign     as enter, then Save Data; then for each group of KETRIN_DRIVE_SIGN (groups split by
//            "|", tries by ";", a try "role,account,password") Sign off... and the tries in its
//            dialog (Rejected), Cancel when they are used up; then the value 5.0 for R1, and close
//   gage     open it, Gage study... on its first row: operators Ann and Bob, 3 parts, 2 trials,
//            each value typed where the dialog asks for it, then close the dialog and the program
//   refused  open it (a workbook whose sheet is protected), measure R1, C2 and V3 as enter does,
//            press Enter on the three boxes of the refused cells, Save Data, say "saved" and wait
// The operator's name, when the program asks for it, is KETRIN_DRIVE_OPERATOR ("Operator").
// Each step is told on stdout, with the processes the program has started.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
void Say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Every process below this one, found through the parent ids in /proc.
QStringList Descendants()
{
    QHash<int, int> parent;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        parent[pid] = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt();
    }
    QStringList found;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        for (int p = it.value(); p > 1; p = parent.value(p, 0)) {
            if (p == ::getpid()) {
                found << QString::number(it.key());
                break;
            }
        }
    }
    return found;
}

class Operator : public QObject {
public:
    explicit Operator(QObject *parent) : QObject(parent)
    {
        m_mode = qEnvironmentVariable("KETRIN_DRIVE");
        m_workbook = qEnvironmentVariable("KETRIN_DRIVE_WORKBOOK");
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Operator::Tick);
        timer->start(50);
    }

private:
    QWidget *Main() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QLineEdit *>(QStringLiteral("IDC_ACT_VALUE")))
                return w;
        return nullptr;
    }
    template <typename T> T *Item(const char *name) const
    {
        QWidget *main = Main();
        return main ? main->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Runs after the tick has returned, so that a modal dialog it opens does not hold the tick.
    void Later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    void Tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            Say(QStringLiteral("file dialog: ") + m_workbook);
            // Typed into the name field, as the operator would.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            name->setText(m_workbook);
            Later([files] { QMetaObject::invokeMethod(files, "accept"); });
            return;
        }
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            if (input == m_lastBox)
                return;
            m_lastBox = input;
            // The operator's name, asked once at the first workbook.
            const QString name = qEnvironmentVariable("KETRIN_DRIVE_OPERATOR", QStringLiteral("Operator"));
            Say(QStringLiteral("operator: ") + name);
            input->setTextValue(name);
            Later([input] { QMetaObject::invokeMethod(input, "accept"); });
            return;
        }
        if (modal && modal->objectName() == QLatin1String("SignOffDialog")) {
            if (m_busy)
                return;
            m_busy = true;
            auto *dialog = qobject_cast<QDialog *>(modal);
            Later([this, dialog] {
                SignTry(dialog);
                m_busy = false;
            });
            return;
        }
        if (!modal)
            m_lastBox = nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (box == m_lastBox)
                return;
            m_lastBox = box;
            ++m_boxes;
            Say(QStringLiteral("box: ") + box->text());
            Later([box] { QTest::keyClick(box, Qt::Key_Return); });
            return;
        }
        if (modal && modal->objectName() == QLatin1String("GageStudyDialog")) {
            Gage(modal);
            return;
        }
        QWidget *main = Main();
        // The main dialog runs modal itself: only another modal window holds the operator back.
        if ((modal && modal != main) || !main || m_busy)
            return;
        QApplication::setActiveWindow(main);
        auto *value = Item<QLineEdit>("IDC_ACT_VALUE");
        if (m_step == 0) {
            m_step = 1;
            m_busy = true;
            Say(QStringLiteral("open file"));
            Later([this] {
                QTest::mouseClick(Item<QPushButton>("IDC_OPEN_FILE"), Qt::LeftButton);
                m_busy = false;
            });
            return;
        }
        if (!value->isEnabled())
            return;
        static constexpr const char *plan[][2] = {{"R1", "4.8"}, {"C2", "ABC"}, {"V3", "7"}};
        if (m_mode == QLatin1String("refused")) {
            if (m_step <= 3) {
                m_busy = true;
                Later([this, value] {
                    const int i = m_step - 1;
                    Type(Item<QLineEdit>("IDC_LOCATION"), QString::fromLatin1(plan[i][0]));
                    Type(value, QString::fromLatin1(plan[i][1]));
                    Say(QStringLiteral("entered %1 %2").arg(plan[i][0], plan[i][1]));
                    ++m_step;
                    m_busy = false;
                });
            } else if (m_step == 4 && m_boxes >= 3) {
                m_step = 5;
                m_busy = true;
                Say(QStringLiteral("save data"));
                Later([this] {
                    QTest::mouseClick(Item<QPushButton>("IDC_SAVE_DATA"), Qt::LeftButton);
                    m_busy = false;
                });
            } else if (m_step == 5) {
                m_step = 6;
                Say(QStringLiteral("processes: ") + Descendants().join(QLatin1Char(' ')));
                Say(QStringLiteral("saved"));
            }
        } else if (m_mode == QLatin1String("enter")) {
            const QString serial = qEnvironmentVariable("KETRIN_DRIVE_SERIAL");
            if (m_step == 1 && !serial.isEmpty() && !m_scanned) {
                m_scanned = true;
                m_busy = true;
                Later([this, value, serial] {
                    value->setFocus();
                    QTest::keyClicks(value, serial);
                    QTest::keyClick(value, Qt::Key_Return);
                    Say(QStringLiteral("scanned ") + serial);
                    m_busy = false;
                });
                return;
            }
            if (m_step <= 3) {
                m_busy = true;
                Later([this, value] {
                    const int i = m_step - 1;
                    Type(Item<QLineEdit>("IDC_LOCATION"), QString::fromLatin1(plan[i][0]));
                    Type(value, QString::fromLatin1(plan[i][1]));
                    Say(QStringLiteral("entered %1 %2").arg(plan[i][0], plan[i][1]));
                    ++m_step;
                    m_busy = false;
                });
            } else if (m_step == 4) {
                Say(QStringLiteral("processes: ") + Descendants().join(QLatin1Char(' ')));
                Say(QStringLiteral("halfway"));
                ++m_step;
            } else {
                if (main->windowTitle() != m_title) {
                    m_title = main->windowTitle();
                    Say(QStringLiteral("title: ") + m_title);
                }
                const QString again = qEnvironmentVariable("KETRIN_DRIVE_AGAIN");
                if (m_step == 5 && !again.isEmpty() && QFile::exists(again)) {
                    m_busy = true;
                    Later([this, value] {
                        Type(Item<QLineEdit>("IDC_LOCATION"), QStringLiteral("R1"));
                        Type(value, QStringLiteral("4.9"));
                        Say(QStringLiteral("entered again R1 4.9"));
                        ++m_step;
                        m_busy = false;
                    });
                }
            }
        } else if (m_mode == QLatin1String("sign")) {
            static constexpr const char *plan[][2] = {{"R1", "4.8"}, {"C2", "ABC"}, {"V3", "7"}};
            const QString serial = qEnvironmentVariable("KETRIN_DRIVE_SERIAL");
            const QStringList groups = qEnvironmentVariable("KETRIN_DRIVE_SIGN").split(QLatin1Char('|'));
            if (m_step == 1 && !serial.isEmpty() && !m_scanned) {
                m_scanned = true;
                m_busy = true;
                Later([this, value, serial] {
                    value->setFocus();
                    QTest::keyClicks(value, serial);
                    QTest::keyClick(value, Qt::Key_Return);
                    Say(QStringLiteral("scanned ") + serial);
                    m_busy = false;
                });
            } else if (m_step <= 3) {
                m_busy = true;
                Later([this, value] {
                    const int i = m_step - 1;
                    Type(Item<QLineEdit>("IDC_LOCATION"), QString::fromLatin1(plan[i][0]));
                    Type(value, QString::fromLatin1(plan[i][1]));
                    Say(QStringLiteral("entered %1 %2").arg(plan[i][0], plan[i][1]));
                    ++m_step;
                    m_busy = false;
                });
            } else if (m_step == 4) {
                m_busy = true;
                Later([this] {
                    Say(QStringLiteral("save data"));
                    ++m_step;
                    QTest::mouseClick(Item<QPushButton>("IDC_SAVE_DATA"), Qt::LeftButton);
                    m_busy = false;
                });
            } else if (m_step == 5 && m_group < groups.size()) {
                m_tries = groups[m_group++].split(QLatin1Char(';'), Qt::SkipEmptyParts);
                m_busy = true;
                Later([this, main] {
                    Say(QStringLiteral("sign off"));
                    m_busy = false;
                    main->findChild<QAction *>(QStringLiteral("SignOffAction"))->trigger();
                });
            } else if (m_step == 5) {
                m_step = 6;
                m_busy = true;
                Later([this, value] {
                    Type(Item<QLineEdit>("IDC_LOCATION"), QStringLiteral("R1"));
                    Type(value, QStringLiteral("5.0"));
                    Say(QStringLiteral("entered R1 5.0"));
                    m_busy = false;
                });
            } else if (m_step == 6) {
                m_step = 7;
                Say(QStringLiteral("close"));
                Later([main] { main->close(); });
            }
        } else if (m_mode == QLatin1String("gage")) {
            if (m_step == 1) {
                m_step = 2;
                m_busy = true;
                Say(QStringLiteral("gage study"));
                Later([this] {
                    m_busy = false;
                    Item<QAction>("GageStudyAction")->trigger();
                });
            } else if (m_step == 3) {
                m_step = 4;
                Say(QStringLiteral("close"));
                Later([main] { main->close(); });
            }
        } else if (m_mode == QLatin1String("restore")) {
            if (m_step == 1) {
                m_step = 2;
                m_busy = true;
                Say(QStringLiteral("title: ") + main->windowTitle());
                Say(QStringLiteral("save data"));
                Later([this] {
                    QTest::mouseClick(Item<QPushButton>("IDC_SAVE_DATA"), Qt::LeftButton);
                    m_busy = false;
                });
            } else if (m_step == 2) {
                m_step = 3;
                Say(QStringLiteral("processes: ") + Descendants().join(QLatin1Char(' ')));
                Say(QStringLiteral("close"));
                Later([main] { main->close(); });
            }
        }
    }

    // One try of the sign-off dialog, or Cancel when none is left; each told with its outcome.
    void SignTry(QDialog *dialog)
    {
        if (m_tries.isEmpty()) {
            Say(QStringLiteral("sign-off cancelled"));
            dialog->reject();
            return;
        }
        const QStringList t = m_tries.takeFirst().split(QLatin1Char(','));
        auto *role = dialog->findChild<QComboBox *>(QStringLiteral("SignOffRole"));
        role->setCurrentIndex(role->findData(t.value(0)));
        auto *decision = dialog->findChild<QComboBox *>(QStringLiteral("SignOffDecision"));
        decision->setCurrentIndex(decision->findText(QStringLiteral("Rejected")));
        dialog->findChild<QLineEdit *>(QStringLiteral("SignOffAccount"))->setText(t.value(1));
        QLineEdit *password = dialog->findChild<QLineEdit *>(QStringLiteral("SignOffPassword"));
        password->setFocus();
        QTest::keyClicks(password, t.value(2));
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible())
            Say(QStringLiteral("sign-off refused: ")
                + dialog->findChild<QLabel *>(QStringLiteral("SignOffProblem"))->text());
        else
            Say(QStringLiteral("signed as %1 by %2").arg(t.value(0), t.value(1)));
    }

    // The gage study's dialog: set up, then each value where it asks (its part, operator and trial
    // make the value, so that the test knows which value belongs where), then closed.
    void Gage(QWidget *dialog)
    {
        if (m_busy)
            return;
        auto *start = dialog->findChild<QPushButton *>(QStringLiteral("gageStart"));
        auto *value = dialog->findChild<QLineEdit *>(QStringLiteral("gageValue"));
        auto *next = dialog->findChild<QLabel *>(QStringLiteral("gageNext"));
        m_busy = true;
        if (start->isEnabled()) {
            Later([this, dialog, start] {
                dialog->findChild<QLineEdit *>(QStringLiteral("gageName"))->setText(QStringLiteral("driven study"));
                dialog->findChild<QLineEdit *>(QStringLiteral("gageOperators"))->setText(QStringLiteral("Ann, Bob"));
                dialog->findChild<QSpinBox *>(QStringLiteral("gageParts"))->setValue(3);
                dialog->findChild<QSpinBox *>(QStringLiteral("gageTrials"))->setValue(2);
                QTest::mouseClick(start, Qt::LeftButton);
                Say(QStringLiteral("gage started"));
                m_busy = false;
            });
        } else if (value->isEnabled()) {
            Later([this, value, next] {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("(\\w+) measures part (\\d+) \\(trial (\\d+)\\)")).match(next->text());
                const double v = 4.7 + 0.01 * m.captured(2).toInt() + (m.captured(1) == QLatin1String("Bob") ? 0.002 : 0)
                    + 0.0001 * m.captured(3).toInt();
                QTest::keyClicks(value, QString::number(v, 'f', 4));
                QTest::keyClick(value, Qt::Key_Return);
                Say(QStringLiteral("gage value %1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), QString::number(v, 'f', 4)));
                m_busy = false;
            });
        } else {
            Say(QStringLiteral("gage: ") + next->text());
            m_step = 3;
            Later([this, dialog] {
                QMetaObject::invokeMethod(dialog, "reject");
                m_busy = false;
            });
        }
    }

    QString m_mode;
    QStringList m_tries;
    int m_group = 0;
    QString m_workbook;
    QString m_title;
    int m_step = 0;
    bool m_busy = false;
    bool m_scanned = false;
    int m_boxes = 0; // message boxes answered
    // Null again once that box is gone, so that a new box at the same address is answered too.
    QPointer<QObject> m_lastBox;
};

void StartOperator()
{
    if (!qEnvironmentVariableIsEmpty("KETRIN_DRIVE"))
        new Operator(QCoreApplication::instance()); // lives as long as the application
}
}

Q_COREAPP_STARTUP_FUNCTION(StartOperator)
