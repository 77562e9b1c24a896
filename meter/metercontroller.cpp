/*
 * Turns meter answers into measurements for the current table row, either on request (F5) or
 * hands-free from a poll timer. A request passes the row through its test conditions and
 * correction check before it reaches the reader; the answer comes back by signal, and TakeFor
 * builds the measurement and emits Take. Whether m_asked is set decides how an answer or failure
 * is treated: as belonging to that row, or as a hands-free sample. Settings, correction times and
 * the reader are loaded on first use. Release drops the reader and stops hands-free work, so
 * WorkbookOpened(true) has to follow before polling resumes.
 */
#include "meter/metercontroller.h"

#include <QDateTime>

#include "judge/units.h"
#include "meter/meterentry.h"

MeterController::MeterController(QObject *parent) : QObject(parent)
{
    // The timer is only connected here; WorkbookOpened starts it, and only when the settings ask
    // for automatic acceptance.
    connect(&m_poll, &QTimer::timeout, this, &MeterController::Poll);
}

MeterController::~MeterController() = default;

// Reads the settings and the condition defaults together on the first call and returns the kept
// copy afterwards. Problems found in either are reported in one BadSettings signal.
const MeterSettings &MeterController::Settings()
{
    if (!m_settingsRead) {
        QStringList problems;
        m_settings = ReadMeterSettings(&problems);
        m_sendsConditions = m_settings.SendsConditions();
        QStringList conditionProblems;
        m_defaults = ReadConditionDefaults(&conditionProblems);
        for (const QString &p : conditionProblems)
            problems << QStringLiteral("conditions/") + p;
        // Set before the signal goes out, so a slot that calls Settings() again gets the kept copy
        // instead of starting a second read.
        m_settingsRead = true;
        if (!problems.isEmpty())
            emit BadSettings(tr("The settings file holds meter settings that are not allowed; their defaults are used "
                            "instead: %1.")
                             .arg(problems.join(QStringLiteral(", "))));
    }
    return m_settings;
}

// Replaces the settings in memory only. A reader that already exists is not rebuilt here, so the
// settings dialog's handler calls Release first and the next Reader() call is created from the new
// values.
void MeterController::SetSettings(const MeterSettings &settings)
{
    // Once m_settingsRead is true, Settings() no longer loads the condition defaults, so they have
    // to be loaded here if nothing has read them yet.
    if (!m_settingsRead)
        m_defaults = ReadConditionDefaults(nullptr);
    m_settings = settings;
    m_sendsConditions = settings.SendsConditions();
    m_settingsRead = true;
}

const ConditionDefaults &MeterController::Defaults()
{
    Settings();
    return m_defaults;
}

const CorrectionTimes &MeterController::Corrections()
{
    // The flag is set only when the source delivers, so a source that has nothing to give yet is
    // asked again on the next call.
    if (!m_correctionsRead && m_correctionSource) {
        if (const auto stored = m_correctionSource()) {
            // Merged by the later time, since corrections may have been noted before the stored
            // ones could be read: with 2000 in memory and 1000 stored for a frequency, 2000 stays.
            for (const auto &[hz, at] : *stored)
                m_corrections[hz] = std::max(m_corrections[hz], at);
            m_correctionsRead = true;
        }
    }
    return m_corrections;
}

void MeterController::Corrected(double frequency, qint64 at)
{
    Corrections();
    m_corrections[frequency] = at;
}

std::optional<TestConditions> MeterController::ConditionsOf(const Component &component, QString *why)
{
    return ConditionsOf(component, ParseRowConditions(component.conditions), why);
}

// Has three outcomes: conditions; nothing with *why filled, which is a refusal; or nothing with
// *why untouched, which lets the reading go on without conditions. Callers therefore pass an empty
// string, which must not be null, and test it afterwards.
std::optional<TestConditions> MeterController::ConditionsOf(const Component &component, const RowConditions &own,
                                                            QString *why)
{
    if (!own.problems.isEmpty()) {
        *why = tr("The test conditions of %1 cannot be read: %2. No value is taken.")
                   .arg(component.location, own.problems.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // A unit that cannot be parsed is not refused here: *why stays empty.
    const auto unit = ParseUnit(component.unit.trimmed());
    if (!unit)
        return std::nullopt;
    const auto conditions = ResolveRowConditions(component.stdValue, component.unit, own, Defaults());
    // A meter that is not set to conditions reads without them where none are known.
    if (!conditions && (SendsConditions() || own.function)) {
        if (own.function && FunctionQuantity(*own.function) != unit->quantity)
            *why = tr("The Function %1 of %2 does not measure %3. No value is taken.")
                       .arg(FunctionName(*own.function), component.location, QuantityName(unit->quantity));
        else
            *why = tr("No test conditions are known for %1: give its Function, Frequency and Level, or a line of the "
                      "conditions defaults that covers it. No value is taken.")
                       .arg(component.location);
    }
    return conditions;
}

// Gives the reason why a component must not be measured now, or an empty string when it may be.
// *conditions is filled on the way, and can be empty even without a refusal.
QString MeterController::Refusal(const Component &component, std::optional<TestConditions> *conditions)
{
    QString why;
    *conditions = ConditionsOf(component, &why);
    if (!why.isEmpty())
        return why;
    // Only a meter that is set to the conditions is asked for its correction.
    if (*conditions && SendsConditions())
        return CorrectionRefusal(Corrections(), (*conditions)->frequency, m_defaults.correctionHours,
                                 QDateTime::currentMSecsSinceEpoch());
    return QString();
}

// Creates the reader and its connections on first use. Release destroys it, so a reference
// returned from here must not be kept across that call.
MeterReader &MeterController::Reader()
{
    if (!m_reader) {
        m_reader = MeterReader::Create(Settings());
        connect(m_reader.get(), &MeterReader::reading, this, &MeterController::OnReading);
        connect(m_reader.get(), &MeterReader::sample, this, &MeterController::OnSample);
        // The fault sent along with true reports no failure; the signal merely needs a value
        // there.
        auto answering = [this] { emit Health(true, MeterReader::Fault::NoAnswer, QString()); };
        connect(m_reader.get(), &MeterReader::reading, this, answering);
        connect(m_reader.get(), &MeterReader::sample, this, answering);
        connect(m_reader.get(), &MeterReader::late, this, answering);
        connect(m_reader.get(), &MeterReader::failed, this, [this](MeterReader::Fault fault, const QString &message) {
            emit Health(false, fault, message);
            if (m_asked && (fault == MeterReader::Fault::NoAnswer || fault == MeterReader::Fault::NotReady)) {
                // Keeps the row under its request's serial so that OnLate can still match an
                // answer that arrives after the failure. This must come before OnFailed, which
                // clears m_asked. At most 8 such rows are kept.
                m_unanswered[m_askedSerial] = *m_asked;
                while (m_unanswered.size() > 8)
                    m_unanswered.erase(m_unanswered.begin());
            }
            OnFailed(message);
        });
        connect(m_reader.get(), &MeterReader::late, this, &MeterController::OnLate);
        connect(m_reader.get(), &MeterReader::identified, this, [this](const QString &identity) {
            // A meter silent to it is named by its model from now on.
            if (identity == m_identity)
                return;
            // An empty identity also replaces the old one, but without the signal.
            m_identity = identity;
            if (!identity.isEmpty())
                emit Identified();
        });
    }
    return *m_reader;
}

std::optional<Quantity> MeterController::QuantityOf(const QString &unit)
{
    const auto parsed = ParseUnit(unit);
    return parsed ? std::optional<Quantity>(parsed->quantity) : std::nullopt;
}

// Starts one reading for the current row. Setting m_asked is what later makes OnReading treat the
// answer as this row's and not as a hands-free sample.
void MeterController::ReadOnce()
{
    Settings();
    const std::optional<Component> current = Current();
    if (!current || m_asked)
        return;  // one reading at a time
    if (Reader().Busy()) {
        // A hands-free poll is on the line: this F5 follows its answer, never lost.
        m_readWaiting = true;
        return;
    }
    std::optional<TestConditions> conditions;
    const QString refusal = Refusal(*current, &conditions);
    if (!refusal.isEmpty()) {
        emit Message(refusal);
        return;
    }
    m_asked = current;
    Reader().Request(QuantityOf(current->unit), conditions);
    m_askedSerial = Reader().RequestSerial();
}

// Starts the F5 reading that was put off while a poll was on the line, if there is one.
void MeterController::ReadWaiting()
{
    if (!m_readWaiting)
        return;
    // After the answer's own work, from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested again because things may have changed since the call was queued: Poll may
            // have started the waiting reading, or Release may have cancelled it. m_reader is used
            // directly, as Reader() would create a new one.
            if (!m_readWaiting || m_asked || (m_reader && m_reader->Busy()))
                return;
            m_readWaiting = false;
            ReadOnce();
        },
        Qt::QueuedConnection);
}

void MeterController::OnReading(const MeterReading &reading)
{
    if (!m_asked) {
        OnSample(reading);  // a hands-free poll
        ReadWaiting();
        return;
    }
    // Copied and cleared before the answer is handled, so slots reached from TakeAnswer already
    // find the controller free for another reading.
    const Component asked = *m_asked;
    m_asked.reset();
    m_faultTold = false;
    TakeAnswer(asked, reading);
}

void MeterController::TakeAnswer(const Component &asked, const MeterReading &reading)
{
    const std::optional<Component> current = Current();
    if (!current)
        return;
    // Both are compared because the same row number can hold a different location by the time the
    // answer arrives.
    if (current->row != asked.row || current->location != asked.location) {
        emit Message(tr("Another row became current while the meter was read: no value is entered."));
        return;
    }
    TakeFor(asked, reading, Measurement::Source::Meter);
}

void MeterController::OnLate(const MeterReading &reading, quint64 serial)
{
    // A hands-free poll's late answer is dropped; an F5 reading's is bound to its row.
    const auto it = m_unanswered.find(serial);
    if (it == m_unanswered.end())
        return;
    const Component asked = it->second;
    m_unanswered.erase(it);
    TakeAnswer(asked, reading);
}

void MeterController::OnSample(const MeterReading &reading)
{
    if (!m_handsFree || m_asked)
        return;
    const std::optional<Component> current = Current();
    if (!current)
        return;
    // A real value ends the fault, so the next one is told again.
    if (reading.state == MeterReading::State::Value)
        m_faultTold = false;
    const std::optional<MeterReading> taken = m_settle.Feed(reading);
    // A value that settles while a box is open is dropped as if taken: nothing more is taken
    // until the probe is lifted and touches again.
    if (!taken || Blocked())
        return;
    TakeFor(*current, *taken, Measurement::Source::HandsFree);
}

void MeterController::Recorded(int row, Measurement::Source source)
{
    // Only a value that was recorded moves the operator on, and only from its own row.
    const std::optional<Component> current = Current();
    if (source == Measurement::Source::HandsFree && current && current->row == row)
        emit Advance();
}

// A failed F5 reading is reported every time through ReadingFailed; other failures go out as a
// Message once, until m_faultTold is cleared.
void MeterController::OnFailed(const QString &message)
{
    if (m_asked) {
        m_asked.reset();
        emit ReadingFailed(message);
        return;
    }
    // Hands-free, or a port lost while idle: told once, not at every poll.
    ReadWaiting();
    if (m_faultTold)
        return;
    m_faultTold = true;
    emit Message(message);
}

// Checks a reading against its row and emits Take when it passes. Each refusal emits its reason
// and returns false. True means that Take was emitted, not that the value was recorded; Recorded
// reports that separately.
bool MeterController::TakeFor(const Component &component, const MeterReading &reading, Measurement::Source source)
{
    const MeterEntry entry = MeterEntryFor(reading, component.unit);
    if (!entry.ok) {
        if (source == Measurement::Source::Meter)
            emit ReadingFailed(entry.message);
        else
            emit Message(entry.message);
        return false;
    }
    QString why;
    // Parsed once here because the secondary limits are needed further down as well as the
    // conditions.
    const RowConditions own = ParseRowConditions(component.conditions);
    const std::optional<TestConditions> conditions = ConditionsOf(component, own, &why);
    if (!why.isEmpty()) {
        emit Message(why);
        return false;
    }
    MeasuredConditions measured;
    if (conditions) {
        const QString other = FrequencyRefusal(reading.frequency, reading.dc, FunctionQuantity(conditions->function),
                                               conditions->frequency);
        if (!other.isEmpty()) {
            emit Message(other);
            return false;
        }
        // Recorded only when they are known to hold: sent to the meter, or seen in its packet (a
        // handheld's own frequency and circuit, then).
        if (SendsConditions()) {
            // If conditions are neither sent nor backed by a frequency in the reading,
            // measured.conditions stays empty, though the second value is still kept.
            measured.conditions = conditions;
        } else if (reading.frequency) {
            measured.conditions = conditions;
            measured.conditions->frequency = *reading.frequency;
            if (reading.quantity && reading.parallel) {
                if (const auto f = FunctionOfReading(*reading.quantity, *reading.parallel, reading.secondaryName))
                    measured.conditions->function = *f;
            }
        }
    }
    measured.secondary = reading.secondary;
    measured.secondaryName = !reading.secondaryName.isEmpty() ? reading.secondaryName
        : conditions                                          ? SecondaryName(conditions->function)
                                                              : QString();
    // A single limit is enough to make the second value compulsory. A value outside the limits is
    // not refused: it is entered with a note.
    if (own.secondaryMin || own.secondaryMax) {
        if (!reading.secondary) {
            emit Message(tr("The meter gave no second value to judge against the secondary limits of %1: no value is "
                            "entered.")
                             .arg(component.location));
            return false;
        }
        measured.note = SecondaryOutside(measured.secondaryName, *reading.secondary, own);
    }
    // The value is the meter's in the row's unit; the empty unit records the row's unit.
    Measurement m;
    m.row = component.row;
    m.location = component.location;
    m.value = entry.text;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    m.source = source;
    m.conditions = measured;
    ++m_entered;
    emit Take(m);
    return true;
}

void MeterController::Poll()
{
    // Polled also while a box is open: a value that settles then is dropped, not taken later.
    if (!m_handsFree || m_asked || Reader().Busy())
        return;
    // An F5 that waited for a poll goes first.
    if (m_readWaiting) {
        m_readWaiting = false;
        ReadOnce();
        return;
    }
    const std::optional<Component> current = Current();
    if (!current)
        return;
    // For a meter that is not SCPI the timer serves only to reopen the port; its readings arrive
    // through watching.
    if (!Reader().Settings().IsScpi()) {
        // A stream is watched, not polled; a port that failed is opened again here.
        if (!Reader().IsOpen())
            Reader().SetWatching(true);
        return;
    }
    std::optional<TestConditions> conditions;
    const QString refusal = Refusal(*current, &conditions);
    if (!refusal.isEmpty()) {
        // Told once, as a fault of the meter is, until a value is taken again.
        if (!m_faultTold) {
            m_faultTold = true;
            emit Message(refusal);
        }
        return;
    }
    // m_asked is left empty, so OnReading passes the answer to OnSample.
    Reader().Request(QuantityOf(current->unit), conditions);
}

// Starts or stops hands-free reading. It is also called after the settings dialog and a
// correction, because Release has stopped the polling by then. A call while hands-free is already
// running changes nothing, so the settling under way is not lost.
void MeterController::WorkbookOpened(bool open)
{
    if (!open) {
        StopHandsFree();
        return;
    }
    const MeterSettings &settings = Settings();
    if (!settings.autoAccept || m_handsFree)
        return;
    m_handsFree = true;
    m_faultTold = false;
    m_settle = SettleRule(settings.settleCount, settings.settleTolerance);
    // A streaming meter's port is checked at most once a second: a pollMs of 300 becomes 1000,
    // while 3000 stays 3000.
    m_poll.start(settings.IsScpi() ? settings.pollMs : qMax(settings.pollMs, 1000));
    if (!settings.IsScpi())
        Reader().SetWatching(true);
}

void MeterController::StopHandsFree()
{
    m_handsFree = false;
    m_poll.stop();
    // Uses m_reader directly, so that stopping does not create a reader.
    if (m_reader)
        m_reader->SetWatching(false);
}

// The identity counts only for a SCPI meter; for others an empty one is passed with the model from
// the settings.
QString MeterController::Instrument()
{
    const MeterSettings &settings = Settings();
    return InstrumentText(settings.IsScpi() ? m_identity : QString(), settings.model);
}

void MeterController::Reconnect()
{
    Release();
    m_identity.clear();
}

// Gives up the port for other users such as the settings dialog's test. The pending F5, the
// waiting one and the rows kept for late answers are all forgotten. Settings, correction times and
// the identity survive; Reconnect clears the identity as well.
void MeterController::Release()
{
    StopHandsFree();
    m_asked.reset();
    m_readWaiting = false;
    m_unanswered.clear();
    m_reader.reset();
}
