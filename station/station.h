#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "cfx/cfxsettings.h"
#include "feedback/feedbacksettings.h"
#include "results/resultssettings.h"

class BoardTracker;
class CfxPublisher;
class CfxRunFeed;
class InspectionRun;
class MeterController;
class ResultsReplication;
class SaveReport;
class BoardDrawing;

// The station without a window: the run of the open workbook with its boards, the meter that
// feeds it, and the sinks that hear the run's events (the CFX feed and its publisher, the results
// replication, the save's report). It is made before the window, which is handed it and shows what it does; tests,
// benchmarks and a station without a screen make one and no window at all.
class Station : public QObject {
    Q_OBJECT
public:
    explicit Station(QObject *parent = nullptr);
    ~Station() override;

    InspectionRun &Run() { return *m_run; }
    BoardTracker &Boards();
    MeterController &Meter() { return *m_meter; }
    CfxPublisher &Cfx() { return *m_cfx; }
    CfxRunFeed &CfxFeed() { return *m_cfxFeed; }
    ResultsReplication &Results() { return *m_replication; }
    SaveReport &Report() { return *m_report; }
    // The open workbook's board drawing (empty: none), read by whoever loads the workbook.
    BoardDrawing &Drawing() { return *m_drawing; }
    // The operator's feedback settings: tones, the report and its forms.
    FeedbackSettings &Feedback() { return m_feedback; }

    // How a value the meter brings is recorded: the window runs it as a handler of its own, so
    // that a failed office call ends in its error box. Without one it is recorded as it comes.
    using Guard = std::function<void(const std::function<void()> &)>;
    void SetRecordGuard(Guard guard) { m_guard = std::move(guard); }

    // The sinks start as their settings say, and the settings are returned, with what is wrong
    // with them, for the operator. The results server first: the journal is made knowing whether
    // its rows wait for a server.
    ResultsSettings StartResults();
    CfxSettings StartCfx();
    // The last state to CFX, each worker stopped with a bounded wait, the office ended. Once; the
    // station's end does it when nobody did before.
    void End();

private:
    std::unique_ptr<InspectionRun> m_run;
    MeterController *m_meter = nullptr;
    ResultsReplication *m_replication = nullptr;
    CfxPublisher *m_cfx = nullptr;
    CfxRunFeed *m_cfxFeed = nullptr;
    FeedbackSettings m_feedback = FeedbackSettings::Load();
    std::unique_ptr<BoardDrawing> m_drawing;
    SaveReport *m_report = nullptr;
    Guard m_guard;
    bool m_ended = false;
};
