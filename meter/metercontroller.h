#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "meter/meterreader.h"
#include "meter/metersettings.h"
#include "meter/settlerule.h"
#include "meter/testconditions.h"
#include "run/measurement.h"

// Turns the meter's readings into measurements bound to their component, and knows nothing of
// keys or windows. F5 binds the row and location current when the reading is asked for; a
// hands-free reading binds the row current when it settles. A reading whose row is no longer
// current is refused with a message (F5) or dropped (hands-free: lift and touch again).
class MeterController : public QObject {
    Q_OBJECT
public:
    // The component that is current now; none while no workbook is open.
    struct Component {
        int row = -1;
        QString location;
        QString unit;
        QString stdValue;
        RowConditionTexts conditions;  // the row's optional columns
    };
    using CurrentComponent = std::function<std::optional<Component>()>;
    // True while the operator is shown a box: hands-free takes nothing then.
    using BlockedTest = std::function<bool()>;

    explicit MeterController(QObject *parent = nullptr);
    ~MeterController() override;

    void SetCurrentComponent(CurrentComponent current) { m_current = std::move(current); }
    void SetBlocked(BlockedTest blocked) { m_blocked = std::move(blocked); }
    // The open/short corrections recorded so far (from the journal); none while there is no
    // journal to ask yet.
    using CorrectionSource = std::function<std::optional<CorrectionTimes>()>;
    void SetCorrectionSource(CorrectionSource source) { m_correctionSource = std::move(source); }
    // A correction was made at the frequency now.
    void Corrected(double frequency, qint64 at);
    // The defaults of the test conditions (settings group "conditions"), read with the settings.
    const ConditionDefaults &Defaults();
    // The conditions of a component; none with *why set when its own columns cannot be used,
    // none with *why empty when it has none (a row compared as text).
    std::optional<TestConditions> ConditionsOf(const Component &component, QString *why);

    // The settings, read from the settings file at the first need (what is not allowed is told
    // once and takes its default).
    const MeterSettings &Settings();
    void SetSettings(const MeterSettings &settings);
    MeterReader &Reader();

    // One reading for the current component (F5); nothing while one is in flight.
    void ReadOnce();
    // Hands-free acceptance runs while a workbook is open and `auto` is set.
    void WorkbookOpened(bool open);
    // Stops everything and lets the port go (the settings dialog needs it to itself).
    void Release();
    // The meter was connected anew (Connect LCR): the port is let go, and the meter is asked who
    // it is again when it next opens.
    void Reconnect();
    // The instrument a board is measured with: the identity the meter last gave, else the model
    // setting.
    QString Instrument();
    // Values given to the record path.
    int Entered() const { return m_entered; }
    // The record path recorded a value (connected to InspectionRun::Recorded).
    void Recorded(int row, Measurement::Source source);

signals:
    // A value for its component, to be recorded.
    void Take(const Measurement &measurement);
    // Hands-free: the value of the current row is recorded, the next row may become current.
    void Advance();
    // What the operator should be told (a refused reading, a fault).
    void Message(const QString &text);
    // An F5 reading the meter could not give (an open probe, over range, no answer): told where
    // the verdict is shown, not in a box, so that the next F5 works at once.
    void ReadingFailed(const QString &text);
    // The settings file holds values that are not allowed: their defaults are used. Sent when the
    // settings are first needed, which is never inside a record.
    void BadSettings(const QString &text);
    // The meter told who it is, another than before (Instrument() has it).
    void Identified();
    // Each answer of the meter (answering) and each fault of a request or of the port.
    void Health(bool answering, MeterReader::Fault fault, const QString &message);

private:
    void OnReading(const MeterReading &reading);
    void OnSample(const MeterReading &reading);
    void OnFailed(const QString &message);
    void OnLate(const MeterReading &reading, quint64 serial);
    void Poll();
    void StopHandsFree();
    bool TakeFor(const Component &component, const MeterReading &reading, Measurement::Source source);
    // An F5 reading, taken only while the row it was asked for is still current.
    void TakeAnswer(const Component &asked, const MeterReading &reading);
    std::optional<TestConditions> ConditionsOf(const Component &component, const RowConditions &own, QString *why);
    // Why no reading is asked for the component now (its conditions, a correction due); its
    // conditions in *conditions.
    QString Refusal(const Component &component, std::optional<TestConditions> *conditions);
    const CorrectionTimes &Corrections();
    // The settings set the meter to each row's conditions (worked out when they are read).
    bool SendsConditions()
    {
        Settings();
        return m_sendsConditions;
    }
    bool Blocked() const { return m_blocked && m_blocked(); }
    std::optional<Component> Current() const { return m_current ? m_current() : std::nullopt; }
    static std::optional<Quantity> QuantityOf(const QString &unit);

    CurrentComponent m_current;
    BlockedTest m_blocked;
    MeterSettings m_settings;
    bool m_sendsConditions = false;
    ConditionDefaults m_defaults = ConditionDefaults::Standard();
    bool m_settingsRead = false;
    CorrectionSource m_correctionSource;
    CorrectionTimes m_corrections;
    bool m_correctionsRead = false;
    std::unique_ptr<MeterReader> m_reader;
    bool m_handsFree = false;
    SettleRule m_settle;
    QTimer m_poll;
    // The component an F5 reading in flight was asked for.
    std::optional<Component> m_asked;
    // F5 came while a hands-free poll was on the line: it is asked as soon as the poll is answered.
    bool m_readWaiting = false;
    void ReadWaiting();
    quint64 m_askedSerial = 0;
    // F5 readings that failed for want of an answer, by request: their answer may still come.
    std::map<quint64, Component> m_unanswered;
    // Hands-free faults are told once until a reading comes again.
    bool m_faultTold = false;
    int m_entered = 0;
    // The meter's `*IDN?` answer, kept when the reader is let go (the settings dialog, a
    // correction) and forgotten when the meter is connected anew.
    QString m_identity;
};
