// Preloaded into the real program (LD_PRELOAD), watches it and touches nothing: every tenth of a
// second it tells on stdout what changed of what the operator sees. The keys come from outside
// (xdotool under Xvfb). Lines:
//   title: <main window title>           location: <the current component>
//   value: <the value field's text>
//   focus: <object name of the focused widget>
//   box: <object name>|<text>|<default button>|<focused button>   (a message box on screen)
//   banner: <verdict banner>|<board banner>   verdict: <width>x<height> of the verdict banner
//   size: <width>x<height> of the main window  outside: <controls not wholly inside it>
//   dialog: <object name> <width>x<height>    (any other window on screen)
//   visual: <check>|<hint>|picture or none   (the visual check's pane)
//   picture: <x>,<y> <width>x<height>  where the camera's picture is drawn in the main window
//   align: <x>,<y>                     the middle of the button that lines the camera up, there too
//   frame: <number>                    the frame number drawn in the corner of the picture shown
//   row <n>: <the list's cells of row n joined by |>
//   window: <X window id of the box on screen, else of the main window>: where keys go
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "framenumber.h"

namespace {
class Watch : public QObject {
public:
    explicit Watch(QObject *parent) : QObject(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Watch::Tick);
        timer->start(100);
    }

private:
    QHash<QString, QString> m_said;

    void Say(const QString &key, const QString &value)
    {
        if (m_said.value(key, QStringLiteral("\x01")) == value)
            return;
        m_said[key] = value;
        std::printf("%s: %s\n", key.toLocal8Bit().constData(), value.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    void Tick()
    {
        QWidget *main = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QLineEdit *>(QStringLiteral("IDC_ACT_VALUE")))
                main = w;
        if (!main)
            return;
        Say(QStringLiteral("title"), main->windowTitle());
        if (auto *loc = main->findChild<QLineEdit *>(QStringLiteral("IDC_LOCATION")))
            Say(QStringLiteral("location"), loc->text());
        if (auto *value = main->findChild<QLineEdit *>(QStringLiteral("IDC_ACT_VALUE")))
            Say(QStringLiteral("value"), value->text());
        QWidget *focus = QApplication::focusWidget();
        Say(QStringLiteral("focus"), focus ? focus->objectName() : QString());
        Say(QStringLiteral("size"), QStringLiteral("%1x%2").arg(main->width()).arg(main->height()));
        QStringList outside;
        for (QWidget *w : main->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && w->isVisible() && !main->rect().contains(w->geometry()))
                outside << w->objectName();
        Say(QStringLiteral("outside"), outside.join(QLatin1Char(' ')));
        // The visual check's pane: what the row is checked for, the hint, whether the camera's
        // picture is on screen.
        if (QWidget *w = main->findChild<QWidget *>(QStringLiteral("visualPanel")); w && w->isVisible()) {
                auto *check = w->findChild<QLabel *>(QStringLiteral("visualCheck"));
                auto *hint = w->findChild<QLabel *>(QStringLiteral("visualHint"));
                auto *picture = w->findChild<QLabel *>(QStringLiteral("visualPicture"));
                Say(QStringLiteral("visual"), (check ? check->text() : QString()) + QLatin1Char('|')
                                                  + (hint ? hint->text() : QString()) + QLatin1Char('|')
                                                  + (picture && !picture->pixmap().isNull() ? QStringLiteral("picture")
                                                                                            : QStringLiteral("none")));
                if (auto *align = w->findChild<QPushButton *>(QStringLiteral("visualAlign")))
                    Say(QStringLiteral("align"), QStringLiteral("%1,%2")
                                                     .arg(align->mapTo(main, align->rect().center()).x())
                                                     .arg(align->mapTo(main, align->rect().center()).y()));
                if (picture && !picture->pixmap().isNull()) {
                    // The pixmap drawn in the label's middle.
                    const QSize shown = picture->pixmap().size();
                    const QPoint at = picture->mapTo(main, QPoint((picture->width() - shown.width()) / 2,
                                                                  (picture->height() - shown.height()) / 2));
                    Say(QStringLiteral("picture"),
                        QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(shown.width()).arg(shown.height()));
                    Say(QStringLiteral("frame"), QString::number(ReadFrameNumber(picture->pixmap().toImage())));
                }
            }
        if (auto *list = main->findChild<QTableView *>(); list && list->model()) {
            const QAbstractItemModel *m = list->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                Say(QStringLiteral("row %1").arg(r + 1), cells.join(QLatin1Char('|')));
            }
        }
        auto *verdict = main->findChild<QLabel *>(QStringLiteral("verdictBanner"));
        auto *board = main->findChild<QLabel *>(QStringLiteral("boardBanner"));
        if (verdict && board) {
            Say(QStringLiteral("banner"), verdict->text() + QLatin1Char('|') + board->text());
            Say(QStringLiteral("verdict"), QStringLiteral("%1x%2 %3px")
                                               .arg(verdict->width())
                                               .arg(verdict->height())
                                               .arg(QFontInfo(verdict->font()).pixelSize()));
        }
        QString box, dialogs;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == main)
                continue;
            if (auto *m = qobject_cast<QMessageBox *>(w)) {
                auto *def = m->defaultButton();
                auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
                box = m->objectName() + QLatin1Char('|') + m->text() + QLatin1Char('|') + (def ? def->text() : QString())
                    + QLatin1Char('|') + (focused ? focused->text() : QString());
            } else if (qobject_cast<QDialog *>(w)) {
                dialogs += w->objectName() + QStringLiteral(" %1x%2 ").arg(w->width()).arg(w->height());
            }
        }
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *target = modal && modal->isVisible() ? modal : main;
        Say(QStringLiteral("window"), QString::number(target->winId()));
        Say(QStringLiteral("box"), box);
        Say(QStringLiteral("dialog"), dialogs.trimmed());
    }
};

}  // namespace

// Started with the application of the window (the command line is read before, without one).
static void StartWatch()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        new Watch(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(StartWatch)
