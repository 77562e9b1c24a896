/*
 * Adds the dialog's two export commands, the inspection report as PDF and the board map as PNG.
 * Each handler asks for a file name, suggested from the workbook's path, does its work and shows a
 * message box only on failure. The station writes the report; the map image is painted and saved
 * here. The report entry follows m_bFileOpen, but only when UpdateReportEntry is called after a
 * change.
 */
#include "app/cinspectiondlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QSaveFile>

#include "app/busycursor.h"
#include "report/boardpicture.h"
#include "report/savereport.h"
#include "station/station.h"

// An empty result means the user cancelled, and callers must stop on it.
QString CInspectionDlg::AskSaveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    QFileDialog dialog(this, caption);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // The suggestion's extension is added to a name typed without one: with "board.pdf" suggested,
    // "test" becomes "test.pdf".
    dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void CInspectionDlg::AddReportEntries()
{
    // On the dialog, so that the shortcut works; at the head of its menu, before Close.
    auto *report = new QAction(tr("Report..."), this);
    report->setObjectName(QStringLiteral("ReportAction"));
    report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    report->setShortcutContext(Qt::WindowShortcut);
    connect(report, &QAction::triggered, this, [this] { OnReport(); });
    auto *mapImage = new QAction(tr("Save map image..."), this);
    mapImage->setObjectName(QStringLiteral("MapImageAction"));
    connect(mapImage, &QAction::triggered, this, [this] { OnSaveMapImage(); });
    addAction(report);
    addAction(mapImage);
    AddMenuEntry(report);
    AddMenuEntry(mapImage);
    // Must be set before the call below, which does nothing while the pointer is null.
    m_actReport = report;
    UpdateReportEntry();
}

void CInspectionDlg::UpdateReportEntry()
{
    // A report is of a workbook: none while no workbook is open.
    if (m_actReport)
        m_actReport->setEnabled(m_bFileOpen);
}

// Where a report or an image is first offered: beside the last saved workbook, else beside
// the opened one, else in the home folder.
static QString SuggestedPath(const QString &saved, const QString &opened, const QString &tail)
{
    // A saved "/jobs/a.v2.xlsx" with the tail "-map.png" gives "/jobs/a.v2-map.png"; with neither
    // path known the name is "board-map.png".
    const QString base = !saved.isEmpty() ? saved : opened;
    if (base.isEmpty())
        return QDir::home().filePath(QStringLiteral("board") + tail);
    const QFileInfo info(base);
    return info.dir().filePath(info.completeBaseName() + tail);
}

void CInspectionDlg::OnReport()
{
    // Repeats the entry's enabled state, so a call that does not come through the action stops
    // here too.
    if (!m_bFileOpen)
        return;
    const QString path = AskSaveFileName(tr("Report"), SuggestedPath(m_strSavedName, m_strFilePath, ".pdf"),
                                         tr("PDF documents (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!m_station->Report().WriteCurrent(path, QDateTime::currentDateTime(), &error))
        MessageBox(tr("The inspection report \"%1\" could not be written: %2")
                       .arg(QDir::toNativeSeparators(path), error));
}

void CInspectionDlg::OnSaveMapImage()
{
    const QString path = AskSaveFileName(tr("Save map image"),
                                         SuggestedPath(m_strSavedName, m_strFilePath, "-map.png"),
                                         tr("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    BusyCursor busy;
    // Unlike the report, the image can be saved with no workbook open: the item count is then
    // taken as 0 and the drawing is left out.
    const QImage image = WholeBoardImage(m_table, (m_bFileOpen ? m_listModel->ItemCount() : 0) + 1, 2,
                                         m_bFileOpen && !m_drawing.IsEmpty() ? &m_drawing : nullptr);
    // QSaveFile writes beside the target and replaces it only at commit, so after a failure the
    // earlier image is still there.
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        // Commit runs only when the whole image was encoded. The first step that fails supplies
        // the error text, and an empty text means success.
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            error = writer.errorString();
        else if (!file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty())
        MessageBox(tr("The map image \"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), error));
}
