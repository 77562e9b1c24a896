#include "app/cinspectiondlg.h"
#include "report/savereport.h"
#include "station/station.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include "journal/journal.h"
#include "sheet/sheetloader.h"

QStringList CInspectionDlg::OpenFileFilters()
{
    // Every kind of workbook first, so that an .xlsx or .ods list is seen at once.
    return {tr("Workbooks (*.xls *.xlsx *.ods)"), tr("Excel文档(*.xls)"), tr("Excel 工作簿(*.xlsx)"),
            tr("OpenDocument 电子表格(*.ods)"), tr("所有文件(*)")};
}

QString CInspectionDlg::AskOpenFileName()
{
    // The component lists are .xls workbooks; current ones open too.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(OpenFileFilters());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

CInspectionDlg::SaveAnswer CInspectionDlg::AskSaveChanges()
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    tr("The measured values are not saved yet! Save them now?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.setDefaultButton(QMessageBox::Save);
    // Discarding is a choice of its own: its mnemonic or a click, never Return, Tab or an arrow.
    if (QAbstractButton *discard = box.button(QMessageBox::Discard)) {
        discard->setText(tr("&Discard"));
        discard->setFocusPolicy(Qt::NoFocus);
    }
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveAnswer::Save;
    case QMessageBox::Discard:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

void CInspectionDlg::EnableWorkbookControls(bool open)
{
    m_ctlLocation->setEnabled(open);
    m_ctlActUnit->setEnabled(open);
    m_ctlActValue->setEnabled(open);
    m_ctlSaveData->setEnabled(open);
    m_ctlClearData->setEnabled(open);
    MeterWorkbookOpened(open);
    UpdateReportEntry();
}

void CInspectionDlg::EndLink()
{
    m_run->EndLink();
}

void CInspectionDlg::OnOpenFile()
{
    OpenWorkbookFrom([this] { return AskOpenFileName(); });
}

void CInspectionDlg::OpenWorkbook(const QString &path)
{
    OpenWorkbookFrom([path] { return path; });
}

void CInspectionDlg::OpenWorkbookFrom(const std::function<QString()> &choosePath)
{
    m_ctlOpenFile->setEnabled(false);
    // Back to the state before the click: no link, Open usable again.
    auto giveUp = [this] {
        EndLink();
        m_bFileOpen = false;
        m_ctlOpenFile->setEnabled(true);
    };
    try {
        // The office starts now and comes up while the operator chooses the file.
        m_run->StartLink();
    } catch (const SheetError &e) {
        ErrorBox(e.Description());
        giveUp();
        return;
    } catch (...) {
        giveUp();
        throw;
    }
    const QString path = choosePath();
    if (path.isEmpty()) {
        giveUp();
        return;
    }
    int cut = 0;
    bool loaded = false;
    try {
        cut = m_run->Load(path);
        loaded = true;
        LoadBoardDrawing();
    } catch (const SheetError &e) {
        // Nothing half-loaded stays behind; a session the load opened ends with nothing in it.
        if (loaded)
            m_run->EndSession(false);
        ForgetBoardDrawing();
        ErrorBox(e.Description());
        giveUp();
        return;
    } catch (...) {
        ForgetBoardDrawing();
        giveUp();
        throw;
    }
    m_listModel->SetItemCount(m_nRowCount - 1);

    // The fields are enabled first, so that the focus can land in the value field.
    EnableWorkbookControls(true);
    m_nCurRow = 0;
    ShowCurrentRow();
    if (cut > 0)
        MessageBox(tr("%1 fields of the workbook hold more than %2 characters: they are loaded cut to %2.")
                       .arg(cut).arg(kMaxFieldLength));
    if (!m_strDrawingProblem.isEmpty())
        MessageBox(m_strDrawingProblem);
    BoardLoaded();
    UpdateTitle();
    JournalLoaded();
}

void CInspectionDlg::SaveData()
{
    const QDateTime when = QDateTime::currentDateTime();
    // The save's row, its board and the messages of its sinks go into the journal in one commit.
    Journal *journal = m_journal.get();
    if (journal)
        journal->Hold();
    const auto release = qScopeGuard([journal] {
        if (journal)
            journal->Release();
    });
    // The cells still on their way go in first; the save waits for them. The save's report is
    // written as the run tells of the save; what it could not do is told here.
    const QString name = m_run->Save(when);
    ShowStatus(tr("Saved as %1").arg(QDir::toNativeSeparators(name)));
    if (const QString problem = m_station->Report().TakeProblem(); !problem.isEmpty())
        MessageBox(problem);
}

bool CInspectionDlg::SettleUnsaved()
{
    m_bDiscardAnswered = false;
    if (!m_bFileOpen || !m_bUnsaved)
        return true;
    switch (AskSaveChanges()) {
    case SaveAnswer::Save:
        try {
            SaveData();
        } catch (const SheetError &e) {
            ErrorBox(e.Description());
            return false;
        }
        return true;
    case SaveAnswer::Discard:
        m_bDiscardAnswered = true;
        // The board is left with values never saved.
        m_run->AbandonBoard();
        return true;
    case SaveAnswer::Cancel:
        return false;
    }
    return false;
}

void CInspectionDlg::OnSaveData()
{
    if (!m_bFileOpen || !ConfirmIncomplete())
        return;
    SaveData();
    SelectListRow();
    UpdateTitle();
}

void CInspectionDlg::OnClearData()
{
    if (!SettleUnsaved())
        return;
    // Cells on their way go into the workbook before it closes; after a Discard a failing
    // office does not keep it open.
    try {
        m_run->WaitForCells();
    } catch (const SheetError &) {
    }
    m_strLocation.clear();
    m_strStdValue.clear();
    m_strMin.clear();
    m_strMax.clear();
    m_strActUnit.clear();
    m_strActValue.clear();
    UpdateData(false);
    EnableWorkbookControls(false);

    m_run->CloseWorkbook();
    EndLink();
    JournalEnded();
    m_bFileOpen = false;
    m_run->ForgetWrites();
    BoardClosed();
    EmptyRows();
    m_table.columns = OptionalColumns();
    m_mapPainter.ForgetLabels();
    ForgetBoardDrawing();
    m_ctlOpenFile->setEnabled(true);
    m_ctlSaveData->setEnabled(false);
    m_ctlClearData->setEnabled(false);
    DrawBoardMap();
    UpdateTitle();
}

void CInspectionDlg::OnClose()
{
    m_mapPainter.ForgetLabels();
    ForgetBoardDrawing();
    try {
        m_run->WaitForCells();
    } catch (const SheetError &) {
        // Closing goes on: the journal keeps every value that did not reach the office.
    }
    JournalEnded();
    if (m_bFileOpen) {
        // The workbook is not closed on its own and nothing is saved here.
        EndLink();
        m_bFileOpen = false;
    } else {
        EndLink(); // a link left by anything else ends too
    }
}
