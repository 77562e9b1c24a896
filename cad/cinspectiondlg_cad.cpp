#include "app/cinspectiondlg.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/busycursor.h"
#include "cad/cimportdlg.h"
#include "cad/workbookwriter.h"

bool CInspectionDlg::AskImportCad(ImportOptions &options)
{
    CImportDlg dialog(this);
    dialog.SetOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.Options();
    return true;
}

void CInspectionDlg::ShowImportSummary(const QString &summary)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), tr("The component workbook is written."),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ImportSummaryBox"));
    box.setInformativeText(summary.section(u'\n', 0, 3));
    box.setDetailedText(summary);
    box.exec();
}

void CInspectionDlg::OnImportCad()
{
    if (m_bFileOpen) {
        // The new workbook takes the open one's place, as after Clear Data.
        OnClearData();
        if (m_bFileOpen)
            return;  // the operator kept the open workbook
    }
    // The office comes up while the operator chooses the files.
    if (!StartLinkForOpening())
        return;
    ImportOptions options;
    if (!AskImportCad(options)) {
        GiveUpOpening();
        return;
    }
    PreparedImport prepared = PrepareImport(options, ImportSettings::Read());
    if (prepared.ok) {
        const QString problem = OutputPathProblem(options.output, options.force);
        if (!problem.isEmpty()) {
            prepared.ok = false;
            prepared.error = problem;
        }
    }
    if (!prepared.ok) {
        MessageBox(prepared.error);
        GiveUpOpening();
        return;
    }
    try {
        BusyCursor busy;
        WriteWorkbook(*m_link, WorkbookRows(prepared.result), options.output, options.force);
    } catch (const SheetError &e) {
        ErrorBox(e.Description());
        GiveUpOpening();
        return;
    }
    ShowImportSummary(prepared.summary + QStringLiteral("\nWritten: %1 (%2 components)").arg(options.output).arg(prepared.result.Measurable()));
    OpenWorkbookFile(options.output);
}
