#pragma once

#include <QStringList>
#include <deque>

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
    std::function<void()> onOpenAsked; // runs while the file dialog would be open

    void MessageBox(const QString &text) override { messages << text; }
    void ErrorBox(const QString &text) override { errors << text; }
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
    void ShowAbout() override
    {
        ++aboutShown;
        CInspectionDlg::ShowAbout();
    }
};
