#include "station/station.h"

#include <QDateTime>
#include <QStringList>

#include "board/boardtracker.h"
#include "cfx/cfxpublisher.h"
#include "cfx/cfxrunfeed.h"
#include "journal/journal.h"
#include "map/boarddrawing.h"
#include "report/savereport.h"
#include "meter/metercontroller.h"
#include "results/resultsreplication.h"
#include "run/inspectionrun.h"

Station::Station(QObject *parent)
    : QObject(parent), m_run(std::make_unique<InspectionRun>()), m_drawing(std::make_unique<BoardDrawing>())
{
    m_run->SetJournalFolder(Journal::DefaultFolder());

    m_meter = new MeterController(this);
    m_meter->setObjectName(QStringLiteral("MeterController"));
    m_meter->SetCorrectionSource([this]() -> std::optional<CorrectionTimes> {
        if (!m_run->m_journal)
            return std::nullopt;
        return m_run->m_journal->Corrections();
    });
    BoardTracker &boards = m_run->Boards();
    // Every board names the meter (as it told who it is, else as set) and the corrections in force
    // when it starts.
    boards.SetInstrumentSource([this] {
        QStringList corrections;
        if (m_run->m_journal) {
            for (const auto &[frequency, at] : m_run->m_journal->Corrections())
                corrections << QStringLiteral("%1 Hz %2").arg(frequency).arg(
                    QDateTime::fromMSecsSinceEpoch(at).toUTC().toString(Qt::ISODate));
        }
        return std::make_pair(m_meter->Instrument(), corrections.join(QStringLiteral("; ")));
    });
    // A meter that tells who it is once the board has begun (the port opens with the first
    // reading) names the board's instrument from then on.
    connect(m_meter, &MeterController::Identified, this, [this] { m_run->Boards().SetInstrument(m_meter->Instrument()); });
    connect(m_meter, &MeterController::Take, this, [this](const Measurement &m) {
        if (m_guard)
            m_guard([&] { m_run->Record(m); });
        else
            m_run->Record(m);
    });
    connect(m_run.get(), &InspectionRun::Recorded, m_meter,
            [this](const RecordedResult &r) { m_meter->Recorded(r.row, r.source); });

    m_replication = new ResultsReplication(this);
    m_replication->setObjectName(QStringLiteral("ResultsReplication"));
    m_cfx = new CfxPublisher(this);
    m_cfx->setObjectName(QStringLiteral("CfxPublisher"));
    // Every board the run starts, every result it records, whatever its source, and every save.
    m_cfxFeed = new CfxRunFeed(*m_run, *m_cfx, this);
    m_cfxFeed->setObjectName(QStringLiteral("CfxRunFeed"));
    // Every save's report, after CFX has heard of the save.
    m_report = new SaveReport(*m_run, *m_drawing, m_feedback, this);
    m_report->setObjectName(QStringLiteral("SaveReport"));
}

Station::~Station() { End(); }

BoardTracker &Station::Boards() { return m_run->Boards(); }

ResultsSettings Station::StartResults()
{
    const ResultsSettings settings = ResultsSettings::Load();
    m_run->SetResults(m_replication, settings);
    if (settings.Enabled())
        m_replication->Start(settings, m_run->JournalFilePath());
    return settings;
}

CfxSettings Station::StartCfx()
{
    const CfxSettings settings = CfxSettings::Load();
    if (!settings.Enabled())
        return settings;
    m_cfx->Start(settings, m_run->JournalFilePath());
    m_cfxFeed->Ready();
    return settings;
}

void Station::End()
{
    if (m_ended)
        return;
    m_ended = true;
    // At most two seconds; a worker held by a frozen server is left to end on its own.
    m_replication->Stop(2000);
    // The last state goes before the endpoint's notice that it shuts down.
    m_cfxFeed->Closing();
    m_cfx->Stop(3000);
    m_run->EndLink();
}
