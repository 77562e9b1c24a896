#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "cfx/cfxfeed.h"
#include "cfx/cfxstation.h"
#include "run/runevents.h"

class CfxPublisher;
class InspectionRun;
struct Board;

// What CFX hears of the run: it connects to the run's events (a workbook opened and closed,
// every board started and finished, every result recorded) and makes the work messages of each
// board and the station's state and faults, into the journal's outbox for the publisher. Each
// result goes with the time it was measured at, which a restored one keeps from its first run.
class CfxRunFeed : public QObject {
    Q_OBJECT
public:
    CfxRunFeed(InspectionRun &run, CfxPublisher &publisher, QObject *parent = nullptr);
    ~CfxRunFeed() override;

    // The board feed and the station exist once the publisher has settings with a broker
    // (made again when the settings name another handle); false while they do not.
    bool Ready();
    // A fault of the station occurs (active) or clears; the heartbeat lists it while it is active.
    void SetFault(const char *code, bool active, const QString &description = QString());
    void Corrected(double frequency, qint64 at);
    // The publisher sends from the run's journal, woken by every commit that stored messages.
    void FollowJournal();
    // The last state, before the endpoint's notice that it shuts down.
    void Closing();

private:
    void Record(OutboxMessage message);
    void Left();
    void BoardStarted(const Board &board);
    void ResultRecorded(const RecordedResult &result);
    void BoardFinished(const Board &board);

    InspectionRun &m_run;
    CfxPublisher &m_publisher;
    std::unique_ptr<CfxFeed> m_feed;
    std::unique_ptr<CfxStation> m_station;
    QString m_handle;
};
