#include "app/cinspectiondlg.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/dialogtemplate.h"
#include "board/csignoffdlg.h"
#include "journal/journal.h"

namespace {
qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

QString Shown(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
}

void CInspectionDlg::CreateBoardControls()
{
    QStringList problems;
    m_boardSettings = BoardSettings::Load(&problems);
    m_scan = std::make_unique<ScanDetector>(m_boardSettings.scanMaxGapMs, m_boardSettings.Pattern());
    m_keyClock.start();
    // The boards belong to the run; the window gives them their settings and shows them.
    m_boards = &m_run->Boards();
    m_run->SetRequireSerial(m_boardSettings.requireSerial);
    if (!m_boardSettings.operatorName.isEmpty())
        m_boards->SetOperatorName(m_boardSettings.operatorName);
    if (!problems.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this, problems] {
                MessageBox(tr("The settings file holds board settings that are not allowed; their defaults are "
                              "used instead: %1.")
                               .arg(problems.join(QStringLiteral(", "))));
            },
            Qt::QueuedConnection);

    // Beside the detail fields, right of "Origin setting"; Next board under it.
    auto *label = new QLabel(tr("Board"), this);
    label->setObjectName(QStringLiteral("boardSerialLabel"));
    label->setGeometry(DialogRectToPixels(781, 517, 66, 9));
    m_ctlBoardSerial = new QLineEdit(this);
    m_ctlBoardSerial->setObjectName(QStringLiteral("boardSerial"));
    m_ctlBoardSerial->setGeometry(DialogRectToPixels(781, 527, 66, 15));
    m_ctlBoardSerial->setPlaceholderText(tr("scan or Ctrl+B"));
    m_ctlNextBoard = new QPushButton(tr("Next board"), this);
    m_ctlNextBoard->setObjectName(QStringLiteral("nextBoard"));
    m_ctlNextBoard->setAutoDefault(false);
    m_ctlNextBoard->setDefault(false);
    m_ctlNextBoard->setGeometry(DialogRectToPixels(687, 537, 90, 14));
    m_ctlNextBoard->setToolTip(tr("Save Data, then empty the values for the next board (Ctrl+N)"));
    m_ctlNextBoard->setEnabled(false);
    connect(m_ctlNextBoard, &QPushButton::clicked, this, [this] { RunHandler([this] { OnNextBoard(); }); });

    auto *board = new QAction(tr("Board..."), this);
    board->setObjectName(QStringLiteral("BoardAction"));
    board->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    board->setShortcutContext(Qt::WindowShortcut);
    connect(board, &QAction::triggered, this, [this] { OnBoard(); });
    auto *next = new QAction(tr("Next board"), this);
    next->setObjectName(QStringLiteral("NextBoardAction"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    next->setShortcutContext(Qt::WindowShortcut);
    connect(next, &QAction::triggered, this, [this] {
        if (m_ctlNextBoard->isEnabled())
            RunHandler([this] { OnNextBoard(); });
    });
    auto *signOff = new QAction(tr("Sign off..."), this);
    signOff->setObjectName(QStringLiteral("SignOffAction"));
    signOff->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    signOff->setShortcutContext(Qt::WindowShortcut);
    connect(signOff, &QAction::triggered, this, [this] { RunHandler([this] { OnSignOff(); }); });
    for (QAction *a : {board, next, signOff})
        addAction(a);
}

void CInspectionDlg::AddBoardEntries()
{
    for (const char *name : {"BoardAction", "SignOffAction"}) {
        if (auto *entry = findChild<QAction *>(QString::fromLatin1(name)))
            AddMenuEntry(entry);
    }
}

void CInspectionDlg::OnBoard()
{
    m_ctlBoardSerial->setFocus();
    m_ctlBoardSerial->selectAll();
}

// Every key of the window passes here first. A key that types text goes to the detector (once,
// at the widget that has the focus); an Enter that ends a burst at scanner speed is the serial.
bool CInspectionDlg::ScanKey(QWidget *target, QKeyEvent *key)
{
    if (!m_scan)
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->type() == QEvent::KeyRelease) {
        // The release of a scan's Enter, wherever the focus went meanwhile, is no Enter of its own.
        if (enter && m_bSwallowEnterRelease) {
            m_bSwallowEnterRelease = false;
            return true;
        }
        return false;
    }
    QWidget *focus = QApplication::focusWidget();
    if (focus ? target != focus : target != this)
        return false;
    // The window system's own time where there is one, so that keys queued while the window was
    // busy keep their gaps; synthetic keys carry none.
    const qint64 at = key->timestamp() ? static_cast<qint64>(key->timestamp()) : m_keyClock.elapsed();
    if (!enter) {
        if (m_scan->Key(key->text(), at)) {
            m_scanField = qobject_cast<QLineEdit *>(focus);
            m_scanFieldText = m_scanField ? m_scanField->text() : QString();
        }
        return false;
    }
    const std::optional<QString> serial = m_scan->Enter(at);
    if (!serial)
        return false;
    // The scan landed in a field: it gets its text back, and nothing is judged.
    if (m_scanField && m_scanField != m_ctlBoardSerial)
        m_scanField->setText(m_scanFieldText);
    m_scanField.clear();
    m_bSwallowEnterRelease = true;
    RunHandler([this, s = *serial] { TakeSerial(s); });
    return true;
}

void CInspectionDlg::EnterBoardSerial()
{
    const QString typed = m_ctlBoardSerial->text().trimmed();
    if (typed.isEmpty() || typed == m_boards->CurrentSerial())
        return;
    if (!m_boardSettings.IsSerial(typed)) {
        MessageBox(tr("\"%1\" is not a board serial (board/serial_pattern is %2).")
                       .arg(typed, m_boardSettings.serialPattern));
        m_ctlBoardSerial->setText(m_boards->CurrentSerial());
        return;
    }
    TakeSerial(typed);
}

void CInspectionDlg::TakeSerial(const QString &serial)
{
    auto keep = [this] { m_ctlBoardSerial->setText(m_boards->CurrentSerial()); };
    if (!m_bFileOpen) {
        MessageBox(tr("Board %1: open the component list first, then give the board's serial.").arg(serial));
        keep();
        return;
    }
    if (m_boards->HasBoard() && m_boards->CurrentSerial() == serial) {
        keep();
        return;
    }
    const BoardHistory history = m_run->History(serial);
    if (history.attempts > 0
        && !AskMeasureAgain(tr("Board %1 was measured at %2. Measure it again?").arg(serial, Shown(history.lastAt)))) {
        keep();
        return;
    }
    // The values of the board before: saved or given up first, as Clear Data asks, then emptied.
    // Values the workbook came with belong to no board of this run: the serial takes them over.
    bool values = false;
    for (int i = 0; m_boards->HasBoard() && !values && i < m_listModel->ItemCount(); ++i) {
        const ComponentRow &row = m_table.Row(i);
        values = !row.actValue.isEmpty() || !row.result.isEmpty();
    }
    if (values) {
        if (!SettleUnsaved()) {
            keep();
            return;
        }
        EmptyBoardValues();
    }
    m_boards->Start(serial, history.attempts + 1, m_run->WorkbookSha256(), Now());
    m_ctlBoardSerial->setText(serial);
    UpdateTitle();
    // A scan into the list may have moved its selection by its letters: the current row again.
    SelectListRow();
    FocusActValue();
}

void CInspectionDlg::EmptyBoardValues()
{
    m_run->EmptyValues();
    m_listModel->ItemsChanged(0, m_listModel->ItemCount() - 1, 9, 11);
    if (m_bFileOpen)
        ShowRow();
    DrawBoardMap();
    UpdateTitle();
}

void CInspectionDlg::OnNextBoard()
{
    if (!m_bFileOpen)
        return;
    SaveData();
    m_boards->Finish();
    EmptyBoardValues();
    m_ctlBoardSerial->clear();
    // The next serial: the scanner works anywhere, the field takes one typed by hand.
    m_ctlBoardSerial->setFocus();
}

void CInspectionDlg::BoardLoaded()
{
    m_boards->Clear();
    m_ctlBoardSerial->clear();
    m_ctlNextBoard->setEnabled(true);
    if (m_boards->OperatorName().isEmpty() && !m_bOperatorAsked) {
        const QString name = AskOperator().trimmed();
        // Asked once per start: an answer is kept until Ketrin ends; none is asked for again.
        if (!name.isEmpty()) {
            m_boards->SetOperatorName(name);
            m_bOperatorAsked = true;
        }
    }
}

void CInspectionDlg::BoardClosed()
{
    m_boards->Clear();
    m_savedReport.reset();
    m_ctlBoardSerial->clear();
    m_ctlNextBoard->setEnabled(false);
}

void CInspectionDlg::OnSignOff()
{
    if (!m_boards->HasSaved()) {
        MessageBox(tr("No board has been saved yet: a board is signed off after Save Data or Next board."));
        return;
    }
    const Board board = m_boards->LastSaved();
    SignOffAnswer answer;
    if (!AskSignOff(board, m_boards->LastSavedNg(), answer))
        return;
    const QString problem = m_boards->SignOff(answer.inspector, answer.decision, answer.comment);
    if (!problem.isEmpty()) {
        MessageBox(problem);
        return;
    }
    // The report beside the saved copy is written again with the sign-off.
    if (m_savedReport && m_savedReport->board.uuid == board.uuid) {
        m_savedReport->board = m_boards->LastSaved();
        QString error;
        if (!WriteReportOf(m_savedReport->path, m_savedReport->when, m_savedReport->table, m_savedReport->items,
                           m_savedReport->savedName, &m_savedReport->board, m_savedReport->marks, &error,
                           m_savedReport->refused))
            MessageBox(tr("The inspection report \"%1\" could not be written: %2")
                           .arg(QDir::toNativeSeparators(m_savedReport->path), error));
    }
}

QString CInspectionDlg::AskOperator()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OperatorDialog"));
    dialog.setWindowTitle(QCoreApplication::applicationName());
    dialog.setLabelText(tr("Operator:"));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

bool CInspectionDlg::AskMeasureAgain(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool CInspectionDlg::AskSignOff(const Board &board, int ngCount, SignOffAnswer &answer)
{
    CSignOffDlg dialog(board, ngCount, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    answer.inspector = dialog.Inspector();
    answer.decision = dialog.Decision();
    answer.comment = dialog.Comment();
    return true;
}
