/*
 * Adds the CAD import to the inspection window: a menu entry whose handler asks for the files,
 * prepares the import, writes a component workbook through m_link and hands its path on to be
 * opened. The work runs inside the callback given to OpenWorkbookFrom, and the path returned is
 * the outcome: an empty one means that the operator cancelled or that an error was shown.
 */
#include "app/cinspectiondlg.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/busycursor.h"
#include "cad/cimportdlg.h"
#include "cad/workbookwriter.h"

void CInspectionDlg::AddImportEntry()
{
    if (!m_sysMenu)
        return;
    auto *import = new QAction(tr("Import CAD..."), m_sysMenu);
    import->setObjectName(QStringLiteral("ImportCad"));
    connect(import, &QAction::triggered, this, [this] { RunHandler([this] { OnImportCad(); }); });
    AddMenuEntry(import);
}

bool CInspectionDlg::AskImportCad(ImportOptions &options)
{
    CImportDlg dialog(this);
    dialog.SetOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only on OK, so a cancelled dialog leaves the caller's options untouched.
    options = dialog.Options();
    return true;
}

void CInspectionDlg::ShowImportSummary(const QString &shortText, const QString &details)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), tr("The component workbook is written."),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ImportSummaryBox"));
    box.setInformativeText(shortText);
    box.setDetailedText(details);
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
    // As Open File: the office comes up while the operator chooses the files; the workbook
    // written is then opened and loaded. An empty path gives up with nothing opened.
    OpenWorkbookFrom([this]() -> QString {
        ImportOptions options;
        if (!AskImportCad(options))
            return QString();
        PreparedImport prepared = PrepareImport(options, ImportSettings::Read());
        if (prepared.ok) {
            // Checked only when the preparation went well, so that its error is not overwritten;
            // an output problem then takes the same way out as any other.
            const QString problem = OutputPathProblem(options.output, options.force);
            if (!problem.isEmpty()) {
                prepared.ok = false;
                prepared.error = problem;
            }
        }
        if (!prepared.ok) {
            MessageBox(prepared.error);
            return QString();
        }
        try {
            BusyCursor busy;
            const ConditionDefaults defaults = ReadConditionDefaults(nullptr);
            // Null defaults leave the condition columns out, and an empty list stands for no
            // drawing or no FAI record.
            WriteWorkbook(*m_link, WorkbookRows(prepared.result, options.conditions ? &defaults : nullptr, options.visual),
                          options.output, options.force, false, kDrawingSheetName,
                          prepared.drawing.IsEmpty() ? std::vector<QStringList>() : prepared.drawing.SheetRows(),
                      options.fai.IsEmpty() ? std::vector<QStringList>() : FaiSheetRows(options.fai));
        } catch (const SheetError &e) {
            ErrorBox(e.Description());
            return QString();
        }
        const QString written = tr("\nWritten: %1 (%2 components)").arg(options.output).arg(prepared.result.Measurable());
        // The box blocks until it is closed, so the path is returned, and the workbook opened,
        // only after that.
        ShowImportSummary(prepared.shortSummary + written, prepared.summary + written);
        return options.output;
    });
}
