#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <deque>
#include <vector>

#include "app/cinspectiondlg.h"

// The real main dialog, with the operator's answers given by the test and every message
// that would have been shown recorded.
class TestDlg : public CInspectionDlg {
public:
    QStringList messages;
    QStringList errors;
    QStringList openAnswers; // paths the file dialog returns, in turn; "" is Cancel
    int openAsked = 0;
    std::deque<SaveAnswer> saveAnswers;
    int saveAsked = 0;
    int aboutShown = 0;
    std::deque<RestoreAnswer> restoreAnswers; // Later when none is left
    QStringList restoreAsked;                 // the offers' texts, in turn
    std::function<void()> onOpenAsked; // runs while the file dialog would be open
    std::function<void(const QString &)> onMessage; // runs while a message would be shown
    std::deque<ImportOptions> importAnswers; // what the import dialog returns, in turn; none is Cancel
    int importAsked = 0;
    QStringList summaries;
    QStringList saveFileAnswers; // paths the save dialog returns, in turn; "" is Cancel
    QStringList saveFileFilters; // the filter of each save dialog asked
    std::vector<VerdictTone> tones; // every tone the dialog chose, in order
    bool realTones = false;          // also play them on the real output

    void MessageBox(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    void ErrorBox(const QString &text) override { errors << text; }
    QStringList infos;
    void InfoBox(const QString &text) override { infos << text; }
    QString AskOpenFileName() override
    {
        ++openAsked;
        if (onOpenAsked)
            onOpenAsked();
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    SaveAnswer AskSaveChanges() override
    {
        ++saveAsked;
        if (saveAnswers.empty())
            return SaveAnswer::Cancel;
        const SaveAnswer a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    bool AskImportCad(ImportOptions &options) override
    {
        ++importAsked;
        if (importAnswers.empty())
            return false;
        options = importAnswers.front();
        importAnswers.pop_front();
        return true;
    }
    QStringList shortSummaries; // what the summary box shows before Show Details, in turn
    void ShowImportSummary(const QString &shortText, const QString &details) override
    {
        shortSummaries << shortText;
        summaries << details;
    }
    QString AskSaveFileName(const QString &, const QString &, const QString &filter) override
    {
        saveFileFilters << filter;
        return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
    }
    void PlayVerdictTone(VerdictTone tone) override
    {
        tones.push_back(tone);
        if (realTones)
            CInspectionDlg::PlayVerdictTone(tone);
    }
    RestoreAnswer AskRestore(const QString &text) override
    {
        restoreAsked << text;
        if (restoreAnswers.empty())
            return RestoreAnswer::Later;
        const RestoreAnswer a = restoreAnswers.front();
        restoreAnswers.pop_front();
        return a;
    }
    QStringList operatorAnswers; // what the operator question returns, in turn; none is Cancel
    int operatorAsked = 0;
    QString AskOperator() override
    {
        ++operatorAsked;
        return operatorAnswers.isEmpty() ? QString() : operatorAnswers.takeFirst();
    }
    std::deque<bool> againAnswers; // Yes / No to measuring a board again; No when none is left
    QStringList againAsked;
    bool AskMeasureAgain(const QString &text) override
    {
        againAsked << text;
        if (againAnswers.empty())
            return false;
        const bool a = againAnswers.front();
        againAnswers.pop_front();
        return a;
    }
    // "Save as incomplete" (true) or "Go on measuring" (false) in turn; none left saves, as Next
    // board and Save Data did before they asked.
    std::deque<bool> incompleteAnswers;
    QStringList incompleteAsked;
    bool AskSaveIncomplete(const QString &text) override
    {
        incompleteAsked << text;
        if (incompleteAnswers.empty())
            return true;
        const bool a = incompleteAnswers.front();
        incompleteAnswers.pop_front();
        return a;
    }
    // A new serial while the board has unsaved values takes its answer from saveAnswers, as the
    // unsaved question does (Cancel: keep measuring); counted in saveAsked too.
    QStringList switchAsked;
    SaveAnswer AskSwitchBoard(const QString &text) override
    {
        switchAsked << text;
        return AskSaveChanges();
    }
    std::deque<FaiRecord> firstArticleAnswers; // none left is Cancel
    bool AskFirstArticle(FaiRecord &record) override
    {
        if (firstArticleAnswers.empty())
            return false;
        record = firstArticleAnswers.front();
        firstArticleAnswers.pop_front();
        return true;
    }
    // The window's own sequencing around a signature whose account the dialog has checked: each
    // answer is taken as given (the real dialog and its PAM check are tested through the program).
    std::deque<Signature> signOffAnswers; // none left is Cancel
    int signOffAsked = 0;
    bool AskSignOff(const Board &, const ComponentTable &, int, Signature &given) override
    {
        ++signOffAsked;
        if (signOffAnswers.empty())
            return false;
        given = signOffAnswers.front();
        signOffAnswers.pop_front();
        return true;
    }
    std::deque<bool> correctionAnswers; // the operator's answer to each correction step; none left: stop
    QStringList correctionAsked;        // the steps' texts, in turn
    bool AskCorrectionStep(const QString &text) override
    {
        correctionAsked << text;
        if (correctionAnswers.empty())
            return false;
        const bool a = correctionAnswers.front();
        correctionAnswers.pop_front();
        return a;
    }
    void ShowAbout() override
    {
        ++aboutShown;
        CInspectionDlg::ShowAbout();
    }
};

// Puts rows into the dialog as a load would, without a spreadsheet: for tests of the dialog's
// own sequencing (navigation, the Enter filter), not of loading.
inline void FillRows(CInspectionDlg &dlg, const std::vector<std::vector<QString>> &rows, bool fileOpen = true)
{
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t c = 0; c < rows[i].size(); ++c)
            dlg.m_table.Row(static_cast<int>(i)).Field(static_cast<int>(c) + 1) = rows[i][c];
    dlg.m_nRowCount = static_cast<int>(rows.size()) + 1;
    dlg.m_listModel->SetItemCount(dlg.m_nRowCount - 1);
    dlg.m_bFileOpen = fileOpen;
    for (int id : {1003, 1004, 1008, 1006, 1007})
        dlg.GetDlgItem(id)->setEnabled(fileOpen);
    dlg.UpdateReportEntry();
    dlg.m_nCurRow = 0;
    dlg.ShowRow();
}

// Shows the window and makes it the active one, as the operator finds it; false when it does not
// become active.
inline bool ShowActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}
