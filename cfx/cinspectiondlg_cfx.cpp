/*
 * Ties the inspection dialog to CFX: it starts the publishing, turns the state of meter, journal
 * and results server into station faults, and asks the MES about a board before it is started.
 * StartCfx fills m_cfx and m_cfxRun; the other methods test these pointers, directly or through a
 * helper, so they do nothing or let the board pass while they are null. Meter faults arrive by
 * call, while a one-second timer drives CfxWatch for the conditions that have to be polled. A
 * board started without an answer is kept in m_cfxUnvalidated, from which its report note is made.
 */
#include "app/cinspectiondlg.h"

#include <QDateTime>
#include <QTimer>

#include "app/busycursor.h"
#include "cfx/cfxrunfeed.h"
#include "cfx/cfxpublisher.h"
#include "journal/journal.h"
#include "meter/metercontroller.h"
#include "results/resultsreplication.h"
#include "run/inspectionrun.h"
#include "station/station.h"

namespace {
qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }
}

void CInspectionDlg::StartCfx()
{
    m_cfx = &m_station->Cfx();
    connect(m_cfx, &CfxPublisher::StatusChanged, this, &CInspectionDlg::UpdateTitle);
    // Queued: the message comes once the dialog is up, never from inside a handler.
    connect(m_cfx, &CfxPublisher::Trouble, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    m_cfxRun = &m_station->CfxFeed();
    // Messages wait and errors clear without any Enter: the title follows them, and the faults
    // that clear by themselves are looked at.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("CfxTitleTimer"));
    connect(timer, &QTimer::timeout, this, [this] {
        // The timer runs even when CFX is not enabled; the tick then ends here.
        if (!m_cfx->Publishing())
            return;
        UpdateTitle();
        CfxWatch();
    });
    timer->start(1000);
    // The signals are connected before this call, so nothing emitted while starting is missed.
    const CfxSettings settings = m_station->StartCfx();
    if (!settings.Enabled())
        return;
    // The list is copied into the lambda because settings is gone by the time the event loop runs
    // it.
    if (!settings.problems.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this, problems = settings.problems] {
                MessageBox(tr("The settings file holds CFX settings that are not allowed; their defaults are "
                              "used instead: %1.")
                               .arg(problems.join(QStringLiteral(", "))));
            },
            Qt::QueuedConnection);
}

bool CInspectionDlg::CfxReady() { return m_cfxRun && m_cfxRun->Ready(); }

// Callers keep no record of what is already set: CfxWatch repeats the same state at each tick
// while it lasts.
void CInspectionDlg::CfxSetFault(const char *code, bool active, const QString &description)
{
    if (m_cfxRun)
        m_cfxRun->SetFault(code, active, description);
}

void CInspectionDlg::CfxWatch()
{
    if (!CfxReady())
        return;
    const qint64 now = Now();
    // The journal fault is only cleared here, and only once the journal is writing again with
    // nothing left pending.
    if (m_journal && m_journal->IsWriting() && m_journal->PendingCount() == 0)
        CfxSetFault(CfxStation::kJournalProblem, false);
    if (m_replication && m_replication->Running()) {
        if (m_replication->Online()) {
            // Zero means that no outage is being timed, so the next offline tick starts a new one.
            m_cfxResultsSince = 0;
            CfxSetFault(CfxStation::kResultsServerAway, false);
        } else {
            if (m_cfxResultsSince == 0)
                m_cfxResultsSince = std::max(now, m_replication->LastSuccessMs());
            // The setting is in seconds and the clock in milliseconds: at 120 the difference must
            // reach 120000. The cast comes first so that the product is computed in 64 bits.
            if (now - m_cfxResultsSince >= qint64(m_cfx->Settings().resultsAwaySeconds) * 1000)
                CfxSetFault(CfxStation::kResultsServerAway, true,
                         tr("The results server %1 has not been reached for %2 s.")
                             .arg(m_replication->Server())
                             .arg((now - m_cfxResultsSince) / 1000));
        }
    }
}

// True lets the board start, also when validation is not configured. A refusal always stops it;
// silence is decided by allowWhenSilent.
bool CInspectionDlg::CfxValidateBoard(const QString &serial)
{
    if (!m_cfx || !m_cfx->Settings().Validates())
        return true;
    const CfxSettings &settings = m_cfx->Settings();
    // While the MES is asked, hands-free takes nothing, as while a box is shown.
    ++m_nBoxesOpen;
    // The lambda limits the busy cursor to the question itself, so it is gone before a message box
    // opens.
    const CfxValidation v = [&] {
        BusyCursor busy;
        return m_cfx->Validate(serial);
    }();
    --m_nBoxesOpen;
    switch (v.outcome) {
    case CfxValidation::Outcome::Passed:
        return true;
    case CfxValidation::Outcome::Failed:
        MessageBox(tr("The MES refuses board %1: %2\nNothing is recorded on it.").arg(serial, v.message));
        return false;
    case CfxValidation::Outcome::Silent:
        break;
    }
    if (!settings.allowWhenSilent) {
        MessageBox(tr("The MES did not validate board %1 (%2). The board is not started: cfx/validate_when_silent "
                      "is refuse.")
                       .arg(serial, v.message));
        return false;
    }
    m_cfxUnvalidated.insert(serial, v.message);
    // The dialog's own journal is used when there is one, otherwise the run's. If neither can be
    // had, the start goes on without this record.
    if (Journal *journal = m_journal ? m_journal.get() : m_run->OpenJournal())
        journal->RecordValidation(serial, QStringLiteral("silent-allowed"), v.message, Now());
    ShowStatus(tr("Board %1 was started without the MES's answer (%2).").arg(serial, v.message));
    return true;
}

// The fault number counts only when the meter is not answering. Raising one fault leaves the other
// as it was, so both may be active, and an answering meter clears both.
void CInspectionDlg::CfxMeterHealth(bool answering, int fault, const QString &why)
{
    if (answering) {
        CfxSetFault(CfxStation::kMeterUnplugged, false);
        CfxSetFault(CfxStation::kMeterNotAnswering, false);
        return;
    }
    switch (static_cast<MeterReader::Fault>(fault)) {
    case MeterReader::Fault::PortUnavailable:
    case MeterReader::Fault::PortGone:
        CfxSetFault(CfxStation::kMeterUnplugged, true, why);
        break;
    case MeterReader::Fault::NoAnswer:
    case MeterReader::Fault::WriteFailed:
        CfxSetFault(CfxStation::kMeterNotAnswering, true, why);
        break;
    default:
        break;  // it answered, with something that is no value: it is there
    }
}

void CInspectionDlg::CfxCorrected(double frequency, qint64 at)
{
    if (m_cfxRun)
        m_cfxRun->Corrected(frequency, at);
}

// Gives the reason CfxValidateBoard stored under this serial, or an empty string when there is
// none.
QString CInspectionDlg::CfxReportNote(const QString &serial) const
{
    const auto it = m_cfxUnvalidated.constFind(serial);
    if (serial.isEmpty() || it == m_cfxUnvalidated.constEnd())
        return QString();
    return tr("MES: not validated (%1); started as cfx/validate_when_silent allows").arg(it.value());
}

QString CInspectionDlg::CfxTitleSuffix() const { return m_cfx ? m_cfx->TitleSuffix() : QString(); }

