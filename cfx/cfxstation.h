#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "cfx/cfxendpoint.h"
#include "journal/journal.h"

// The station's state and its faults as CFX tells them: a state change, a fault occurring or
// clearing, a correction or an operator each make their message for the outbox. The state is
// working while a board's work is open, idle otherwise, down while the meter or the office is
// lost, off once Ketrin closes.
class CfxStation {
public:
    using Record = std::function<void(OutboxMessage)>;
    // The fault codes.
    static constexpr const char *kMeterNotAnswering = "METER-NOT-ANSWERING";
    static constexpr const char *kMeterUnplugged = "METER-UNPLUGGED";
    static constexpr const char *kOfficeDied = "OFFICE-DIED";
    static constexpr const char *kOfficeFrozen = "OFFICE-NOT-ANSWERING";
    static constexpr const char *kResultsServerAway = "RESULTS-SERVER-AWAY";
    static constexpr const char *kJournalProblem = "JOURNAL-PROBLEM";

    CfxStation(QString handle, Record record, qint64 now);

    void SetWorking(bool working, qint64 now);
    // False when the fault is active already (nothing is sent again).
    bool Raise(const QString &code, const QString &description, qint64 now);
    bool Clear(const QString &code, qint64 now);
    bool Active(const QString &code) const { return m_faults.count(code) > 0; }
    std::vector<CfxStationFault> ActiveFaults() const;
    void Corrected(double frequency, qint64 at);
    // The operator now at the station: the one before is deactivated, this one activated.
    void SetOperator(const QString &name, qint64 now);
    void Closing(qint64 now);
    CfxState State() const { return m_state; }

private:
    CfxState Wanted() const;
    void Update(qint64 now, const CfxStationFault *related);

    QString m_handle;
    Record m_record;
    CfxState m_state = CfxState::Idle;
    qint64 m_since = 0;
    bool m_working = false;
    bool m_off = false;
    std::map<QString, CfxStationFault> m_faults;
    QString m_operator;
};
