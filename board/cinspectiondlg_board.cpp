#include "app/cinspectiondlg.h"
#include "report/savereport.h"
#include "station/station.h"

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
#include "board/boardoutcome.h"
#include "board/cfirstarticledlg.h"
#include "board/csignoffdlg.h"
#include "feedback/boardtally.h"
#include "journal/journal.h"
#include "table/componentlistmodel.h"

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
    const SignoffSettings signoff = SignoffSettings::Load(&problems);
    m_signing = std::make_unique<SignatureAuthority>(signoff, std::make_unique<PamPasswordCheck>());
    if (!problems.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this, problems] {
                MessageBox(tr("The settings file holds board or sign-off settings that are not allowed; their defaults are "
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
    auto *firstArticle = new QAction(tr("First article..."), this);
    firstArticle->setObjectName(QStringLiteral("FirstArticleAction"));
    connect(firstArticle, &QAction::triggered, this, [this] { RunHandler([this] { OnFirstArticle(); }); });
    for (QAction *a : {board, next, signOff, firstArticle})
        addAction(a);

    // Across the window above the map: the last verdict, and the board's result in large letters.
    m_ctlVerdictBanner = new QLabel(this);
    m_ctlVerdictBanner->setObjectName(QStringLiteral("verdictBanner"));
    m_ctlBoardBanner = new QLabel(this);
    m_ctlBoardBanner->setObjectName(QStringLiteral("boardBanner"));
    for (QLabel *banner : {m_ctlVerdictBanner, m_ctlBoardBanner}) {
        banner->setAlignment(Qt::AlignCenter);
        banner->setWordWrap(true);
        banner->setAutoFillBackground(true);
    }
    UpdateBanner();
}

QString CInspectionDlg::LiveBoardResult() const
{
    const BoardTally tally = m_run->Tally();
    if (tally.measured == 0)
        return QString();
    return BoardResultOf(tally.measured, tally.components, tally.ng);
}

void CInspectionDlg::UpdateBanner()
{
    if (!m_ctlVerdictBanner)
        return;
    const auto paint = [](QLabel *label, const QString &text, QRgb background, QRgb foreground, int pixels) {
        const QString sheet = QStringLiteral("QLabel { font-weight: bold; font-size: %1px; color: %2; background: %3; }")
                                  .arg(pixels)
                                  .arg(QColor(foreground).name(), QColor(background).name());
        if (label->styleSheet() != sheet)
            label->setStyleSheet(sheet);
        if (label->text() != text)
            label->setText(text);
    };
    constexpr QRgb kNone = 0xffd4d4d4, kIncomplete = 0xffe0a000, kBlack = 0xff000000, kWhite = 0xffffffff;
    if (!m_strMeterFailure.isEmpty()) {
        paint(m_ctlVerdictBanner, tr("NO READING"), kIncomplete, kBlack, 32);
        paint(m_ctlBoardBanner, m_strMeterFailure, kIncomplete, kBlack, 16);
        return;
    }
    const QString verdict = m_strBannerVerdict.section(QLatin1Char(' '), 0, 0);
    if (verdict == QLatin1String("OK") || verdict == QLatin1String("NG"))
        paint(m_ctlVerdictBanner, m_strBannerVerdict, verdict == QLatin1String("OK") ? kVerdictOkBackground : kVerdictNgBackground,
              kWhite, 40);
    else
        paint(m_ctlVerdictBanner, QString(), kNone, kBlack, 40);
    const QString result = m_bFileOpen ? LiveBoardResult() : QString();
    const BoardTally tally = m_run->Tally();
    const QString serial = m_boards->HasBoard() && m_boards->Current().HasSerial() ? m_boards->CurrentSerial() : QString();
    if (result.isEmpty()) {
        paint(m_ctlBoardBanner, m_bFileOpen && serial.isEmpty() && !m_boards->HasBoard() ? tr("No board") : serial, kNone,
              kBlack, 32);
        return;
    }
    QString text = BoardResultText(result);
    if (result == QLatin1String("incomplete"))
        text += QStringLiteral("  ") + tr("%1 of %2").arg(tally.measured).arg(tally.components);
    if (!serial.isEmpty())
        text += QStringLiteral("  ") + serial.left(40);
    paint(m_ctlBoardBanner, text,
          result == QLatin1String("pass")   ? kVerdictOkBackground
              : result == QLatin1String("fail") ? kVerdictNgBackground
                                                : kIncomplete,
          result == QLatin1String("incomplete") ? kBlack : kWhite, 40);
}

void CInspectionDlg::ShowMeterFailure(const QString &text)
{
    m_strMeterFailure = text;
    UpdateBanner();
}

bool CInspectionDlg::ConfirmIncomplete()
{
    const BoardTally tally = m_run->Tally();
    if (!m_bFileOpen || tally.ng > 0 || tally.measured >= tally.components)
        return true;
    const QString serial = m_boards->HasBoard() && m_boards->Current().HasSerial() ? m_boards->CurrentSerial()
                                                                                  : tr("(no serial)");
    if (AskSaveIncomplete(tr("%1 of %2 components of board %3 are not measured. Save it as incomplete?")
                              .arg(tally.NotMeasured())
                              .arg(tally.components)
                              .arg(serial)))
        return true;
    // On with the first component not measured.
    for (int i = 0; i < m_listModel->ItemCount(); ++i) {
        const QString &result = m_table.Row(i).result;
        if (result != QLatin1String("OK") && result != QLatin1String("NG")) {
            m_nCurRow = i;
            break;
        }
    }
    ShowCurrentRow();
    return false;
}

void CInspectionDlg::AddBoardEntries()
{
    for (const char *name : {"BoardAction", "FirstArticleAction", "SignOffAction"}) {
        if (auto *entry = findChild<QAction *>(QString::fromLatin1(name)))
            AddMenuEntry(entry);
    }
}

void CInspectionDlg::OnBoard()
{
    m_ctlBoardSerial->setFocus();
    m_ctlBoardSerial->selectAll();
}

namespace {
bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}
}  // namespace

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
        // A scanner types characters and the keys that make them (Shift); a key that moves
        // (Down, F5, Escape) is a person's, and what came before it is no scan.
        if (key->text().isEmpty() && !IsModifierKey(key->key())) {
            m_scan->Reset();
            return false;
        }
        if (m_scan->Key(key->text(), at)) {
            m_scanField = qobject_cast<QLineEdit *>(focus);
            m_scanFieldText = m_scanField ? m_scanField->text() : QString();
        }
        return false;
    }
    const std::optional<QString> serial = m_scan->Enter(at);
    // A value typed fast is still a value (with the default pattern nothing that reads as a
    // number is a serial): its Enter enters it where it was typed.
    if (!serial || !m_boardSettings.IsSerial(*serial))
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
    auto keep = [this] {
        m_ctlBoardSerial->setText(m_boards->CurrentSerial());
        UpdateTitle();
    };
    if (!m_bFileOpen) {
        MessageBox(tr("Board %1: open the component list first, then give the board's serial.").arg(serial));
        keep();
        return;
    }
    // The same serial again is the board being measured, unless it is signed: then a new attempt.
    if (m_boards->HasBoard() && m_boards->CurrentSerial() == serial && !m_boards->Current().Signed()) {
        keep();
        return;
    }
    // Values of the board before: saved, kept or given up first.
    // Values the workbook came with belong to no board of this run: the serial takes them over.
    const BoardTally tally = m_run->Tally();
    bool values = false;
    for (int i = 0; m_boards->HasBoard() && !values && i < m_listModel->ItemCount(); ++i) {
        const ComponentRow &row = m_table.Row(i);
        values = !row.actValue.isEmpty() || !row.result.isEmpty();
    }
    const BoardHistory history = m_run->History(serial);
    // Asked only for a serial with values recorded on this station; measuring it again is the
    // default, so that the scanner's own Return never drops the serial.
    if (history.measured
        && !AskMeasureAgain(tr("Board %1 was measured at %2. Measure it again?").arg(serial, Shown(history.measuredAt)))) {
        if (!values && m_boards->HasBoard())
            m_boards->Finish();
        keep();
        ShowStatus(values ? tr("Board %1 is not measured again: still measuring board %2.")
                                .arg(serial, m_boards->CurrentSerial().isEmpty() ? tr("(no serial)") : m_boards->CurrentSerial())
                          : tr("Board %1 is not measured again: no board.").arg(serial));
        return;
    }
    // The MES decides before anything of the board before is saved or given up.
    if (!CfxValidateBoard(serial)) {
        keep();
        return;
    }
    if (values) {
        if (m_bUnsaved) {
            const QString before = m_boards->Current().HasSerial() ? m_boards->CurrentSerial() : tr("(no serial)");
            switch (AskSwitchBoard(tr("Board %1 has %2 unsaved values. Save board %1 and start board %3?")
                                       .arg(before)
                                       .arg(tally.measured)
                                       .arg(serial))) {
            case SaveAnswer::Save:
                SaveData();
                break;
            case SaveAnswer::Discard:
                m_run->AbandonBoard();
                break;
            case SaveAnswer::Cancel:
                keep();
                return;
            }
        }
        EmptyBoardValues();
    }
    m_boards->Start(serial, history.attempts + 1, m_run->WorkbookSha256(), Now());
    m_ctlBoardSerial->setText(serial);
    // The new board begins at its first component, the value field ready for it.
    m_nCurRow = 0;
    m_strBannerVerdict.clear();
    m_strMeterFailure.clear();
    UpdateTitle();
    ShowCurrentRow();
}

void CInspectionDlg::EmptyBoardValues()
{
    m_run->EmptyValues();
    m_listModel->ItemsChanged(0, m_listModel->ItemCount() - 1, 0, kListColumnCount - 1);
    m_strBannerVerdict.clear();
    m_strMeterFailure.clear();
    if (m_bFileOpen)
        ShowRow();
    DrawBoardMap();
    UpdateTitle();
}

void CInspectionDlg::OnNextBoard()
{
    if (!m_bFileOpen || !ConfirmIncomplete())
        return;
    SaveData();
    m_boards->Finish();
    EmptyBoardValues();
    m_ctlBoardSerial->clear();
    // The next board begins at the first component, the value field ready: the scanner works
    // anywhere, a serial typed by hand goes into the Board field (Ctrl+B).
    m_nCurRow = 0;
    ShowCurrentRow();
    UpdateTitle();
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
    m_station->Report().Forget();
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
    // What is signed is what was saved: values entered since are saved first.
    if (m_bUnsaved && m_boards->HasBoard() && m_boards->Current().uuid == board.uuid) {
        MessageBox(tr("Board %1 has values entered after its save: Save Data first, then sign it.")
                       .arg(board.HasSerial() ? board.serial : tr("without a serial")));
        return;
    }
    SaveReport &report = m_station->Report();
    const bool kept = report.LastKept() && report.LastKept()->board.uuid == board.uuid;
    const ComponentTable &table = kept ? report.LastKept()->table : m_table;
    const int items = kept ? report.LastKept()->items : m_listModel->ItemCount();
    if (RolesToSign(board, m_signing->Settings().roles).isEmpty()) {
        MessageBox(tr("Board %1 has every signature it needs.").arg(board.HasSerial() ? board.serial : tr("without a serial")));
        return;
    }
    Signature given;
    if (!AskSignOff(board, table, items, given))
        return;
    const QString problem = m_boards->SignOff(given, m_signing->Settings().roles);
    if (!problem.isEmpty()) {
        MessageBox(problem);
        return;
    }
    // The report beside the saved copy is written again with the signature.
    SaveReport::Kept *saved = kept ? report.LastKept() : nullptr;
    if (saved)
        saved->board = m_boards->LastSaved();
    if (saved && !saved->path.isEmpty()) {
        QString error;
        if (!report.Write(saved->path, saved->when, saved->table, saved->items, saved->savedName, &saved->board,
                          saved->marks, &error, saved->refused))
            MessageBox(tr("The inspection report \"%1\" could not be written: %2")
                           .arg(QDir::toNativeSeparators(saved->path), error));
    }
    UpdateTitle();
}

void CInspectionDlg::OnFirstArticle()
{
    if (!m_bFileOpen) {
        MessageBox(tr("Open the component list first: the first-article record is kept with it."));
        return;
    }
    FaiRecord record = m_boards->Record();
    if (!AskFirstArticle(record))
        return;
    // Written into the open workbook (its sheet FAI): the next save keeps it.
    m_run->SetFirstArticle(record);
    UpdateTitle();
}

bool CInspectionDlg::AskFirstArticle(FaiRecord &record)
{
    CFirstArticleDlg dialog(record, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    record = dialog.Record();
    return true;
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
    box.setObjectName(QStringLiteral("MeasureAgainBox"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool CInspectionDlg::AskSaveIncomplete(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("IncompleteBox"));
    QPushButton *save = box.addButton(tr("&Save as incomplete"), QMessageBox::AcceptRole);
    QPushButton *measure = box.addButton(tr("&Go on measuring"), QMessageBox::RejectRole);
    box.setDefaultButton(measure);
    box.setEscapeButton(measure);
    box.exec();
    return box.clickedButton() == save;
}

CInspectionDlg::SaveAnswer CInspectionDlg::AskSwitchBoard(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("SwitchBoardBox"));
    QPushButton *save = box.addButton(tr("&Save"), QMessageBox::AcceptRole);
    QPushButton *keepOn = box.addButton(tr("&Keep measuring"), QMessageBox::RejectRole);
    QPushButton *discard = box.addButton(tr("&Discard the values"), QMessageBox::DestructiveRole);
    // Discarding is a choice of its own: its mnemonic or a click, never Return, Tab or an arrow.
    discard->setFocusPolicy(Qt::NoFocus);
    discard->setAutoDefault(false);
    box.setDefaultButton(save);
    box.setEscapeButton(keepOn);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

bool CInspectionDlg::AskSignOff(const Board &board, const ComponentTable &table, int items, Signature &given)
{
    CSignOffDlg dialog(board, OutcomeOf(table, items), table, m_signing->Settings().roles, m_signing.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    given = dialog.Given();
    return true;
}
