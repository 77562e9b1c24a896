#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "board/board.h"
#include "table/componenttable.h"

class BoardDrawing;
class InspectionRun;
struct FeedbackSettings;
struct SavedCopy;

// The save's report: at every save the run takes, the inspection report beside the saved
// workbook (when the settings ask for it), and the board as it was saved, kept to be shown at its
// sign-off and written again with it. What the operator must be told is kept for the one who
// asked for the save; nothing here shows anything.
class SaveReport : public QObject {
    Q_OBJECT
public:
    // The board as saved last and its report (path empty when none was written).
    struct Kept {
        QString path;
        QString savedName;
        QDateTime when;
        ComponentTable table;
        int items = 0;
        std::vector<RowMark> marks;
        Board board;
        std::vector<ComponentRow> refused; // values the workbook refused
    };

    SaveReport(InspectionRun &run, const BoardDrawing &drawing, const FeedbackSettings &settings,
               QObject *parent = nullptr);
    ~SaveReport() override;

    // What the report says of a board's validation by the MES (empty: nothing to say).
    void SetValidationNote(std::function<QString(const QString &serial)> note) { m_note = std::move(note); }

    // The report (and the AS9102 forms of a board, when the settings ask for them) at path.
    bool Write(const QString &path, const QDateTime &when, const ComponentTable &table, int items,
               const QString &savedName, const Board *board, const std::vector<RowMark> &marks,
               QString *error, const std::vector<ComponentRow> &refused = {});
    // The PDF alone.
    bool WritePdf(const QString &path, const QDateTime &when, const ComponentTable &table, int items,
                  const QString &savedName, const Board *board, const std::vector<RowMark> &marks,
                  QString *error, const std::vector<ComponentRow> &refused = {});
    // The report of the open workbook as it stands, its board's marks where the workbook took
    // the values.
    bool WriteCurrent(const QString &path, const QDateTime &when, QString *error);

    Kept *LastKept() { return m_kept.get(); }
    void Forget() { m_kept.reset(); }
    // What the last save's report could not do, for the operator; empty when all went well.
    QString TakeProblem() { return std::exchange(m_problem, QString()); }

private:
    void Saved(const SavedCopy &copy);
    int Items() const;

    InspectionRun &m_run;
    const BoardDrawing &m_drawing;
    const FeedbackSettings &m_settings;
    std::function<QString(const QString &)> m_note;
    std::unique_ptr<Kept> m_kept;
    QString m_problem;
};
