#include "app/cinspectiondlg.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/busycursor.h"
#include "journal/journal.h"
#include "sheet/savename.h"
#include "sheet/sheetloader.h"

QStringList CInspectionDlg::OpenFileFilters()
{
    return {tr("Excel文档(*.xls)"), tr("Excel 工作簿(*.xlsx)"), tr("OpenDocument 电子表格(*.ods)"),
            tr("所有文件(*)")};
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
    box.setDefaultButton(QMessageBox::Save);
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
}

void CInspectionDlg::EndLink()
{
    if (!m_link)
        return;
    BusyCursor busy;
    m_link->Quit();
    m_link.reset();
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
        m_link = m_linkFactory();
        m_link->Start();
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
    m_strFilePath = path;
    int cut = 0;
    try {
        BusyCursor busy;
        m_link->Open(m_strFilePath);
        m_bFileOpen = true;
        const int rows = m_link->UsedRowCount();
        cut = LoadRows(*m_link, rows, m_table);
        m_nRowCount = rows;
    } catch (const SheetError &e) {
        // Nothing half-loaded stays behind.
        m_table.EmptyRows(m_table.Capacity());
        ErrorBox(e.Description());
        giveUp();
        return;
    } catch (...) {
        m_table.EmptyRows(m_table.Capacity());
        giveUp();
        throw;
    }
    m_writes.clear();
    m_bUnsaved = false;
    m_bUnwritten = false;
    m_nFirstUnwrittenSeq = 0;
    m_strSavedName.clear();
    m_listModel->SetItemCount(m_nRowCount - 1);

    // The fields are enabled first, so that the focus can land in the value field.
    EnableWorkbookControls(true);
    m_nCurRow = 0;
    ShowRow();
    SelectListRow();
    FocusActValue();
    DrawBoardMap();
    if (cut > 0)
        MessageBox(tr("%1 fields of the workbook hold more than %2 characters: they are loaded cut to %2.")
                       .arg(cut).arg(kMaxFieldLength));
    UpdateTitle();
    JournalLoaded();
}

template <typename F> auto CInspectionDlg::WithLiveLink(F &&call) -> decltype(call())
{
    if (m_link && m_link->IsAlive()) {
        try {
            return call();
        } catch (const SheetError &e) {
            if (!e.LinkDead() && m_link->IsAlive())
                throw;
        }
    }
    RestartLink();
    return call();
}

void CInspectionDlg::RestartLink()
{
    {
        BusyCursor busy;
        if (m_link)
            m_link->Quit();
        m_link.reset();
        try {
            m_link = m_linkFactory();
            m_link->Start();
            m_link->Open(m_strFilePath);
            for (const CellWrite &w : m_writes)
                m_link->PutTexts(w.row, w.column, w.texts);
        } catch (const SheetError &e) {
            // No half-restarted link stays: the next write or save tries again from the start.
            if (m_link)
                m_link->Quit();
            m_link.reset();
            throw SheetError(tr("The spreadsheet application had stopped and could not take the "
                                "workbook \"%1\" again: %2\nThe table keeps every value.")
                                 .arg(m_strFilePath, e.Description()),
                             true);
        }
    }
    MessageBox(tr("The spreadsheet application had stopped and was started again! "
                  "The workbook is open again with every value entered."));
}

void CInspectionDlg::PutCells(int row, int column, const QStringList &texts)
{
    if (!m_bFileOpen)
        return;
    m_bUnsaved = true;
    try {
        WithLiveLink([&] { m_link->PutTexts(row, column, texts); });
    } catch (const SheetError &e) {
        // The value is in the journal and the table, not in the workbook: no save holds it.
        if (m_journal && m_nFirstUnwrittenSeq == 0)
            m_nFirstUnwrittenSeq = m_journal->LastSeq();
        m_bUnwritten = true;
        throw SheetError(tr("%1\nThe value is kept in the journal but is not in the workbook, and no save "
                            "will hold it.").arg(e.Description()), e.LinkDead());
    }
    m_writes.push_back({row, column, texts});
}

void CInspectionDlg::SaveData()
{
    const QDateTime when = QDateTime::currentDateTime();
    QString name = SaveName(m_strFilePath, when);
    {
        BusyCursor busy;
        // The name actually taken: a name in use gets a number.
        name = WithLiveLink([&] { return m_link->SaveAs(name); });
    }
    // Values the workbook refused are still not saved anywhere but in the journal.
    m_bUnsaved = m_bUnwritten;
    m_strSavedName = name;
    JournalSaved(name);
    WriteSaveReport(name, when);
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
        return true;
    case SaveAnswer::Cancel:
        return false;
    }
    return false;
}

void CInspectionDlg::OnSaveData()
{
    if (!m_bFileOpen)
        return;
    SaveData();
    SelectListRow();
}

void CInspectionDlg::OnClearData()
{
    if (!SettleUnsaved())
        return;
    m_strLocation.clear();
    m_strStdValue.clear();
    m_strMin.clear();
    m_strMax.clear();
    m_strActUnit.clear();
    m_strActValue.clear();
    UpdateData(false);
    EnableWorkbookControls(false);

    if (m_link) {
        try {
            BusyCursor busy;
            m_link->Close();
        } catch (const SheetError &e) {
            // A spreadsheet application that is gone has nothing left to close.
            if (!e.LinkDead())
                throw;
        }
    }
    EndLink();
    JournalEnded();
    m_bFileOpen = false;
    m_writes.clear();
    m_bUnsaved = false;
    m_bUnwritten = false;
    m_nFirstUnwrittenSeq = 0;
    m_strSavedName.clear();
    EmptyRows();
    m_mapPainter.ForgetLabels();
    m_ctlOpenFile->setEnabled(true);
    m_ctlSaveData->setEnabled(false);
    m_ctlClearData->setEnabled(false);
    DrawBoardMap();
    UpdateTitle();
}

void CInspectionDlg::OnClose()
{
    m_mapPainter.ForgetLabels();
    JournalEnded();
    if (m_bFileOpen) {
        // The workbook is not closed on its own and nothing is saved here.
        EndLink();
        m_bFileOpen = false;
    } else {
        EndLink(); // a link left by anything else ends too
    }
}
