#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <optional>

#include "judge/units.h"
#include "meter/scpireply.h"
#include "meter/testconditions.h"

class QSettings;

// Everything about the meter the reading needs, kept in the settings group "meter" under the
// key names given beside each member.
struct MeterSettings {
    QString protocol = QStringLiteral("scpi");  // protocol: scpi, es51919, fs9721, es51922
    QString port = QStringLiteral("/dev/ttyS0"); // port; KETRIN_METER_PORT overrides it
    int baud = 9600;                            // baud
    int dataBits = 8;                           // data_bits: 5 .. 8
    QString parity = QStringLiteral("none");    // parity: none, even, odd, space, mark
    int stopBits = 1;                           // stop_bits: 1 or 2
    QString setup;                              // setup: commands sent once after opening, ';' between
    QString query = QStringLiteral("FETC?");    // query
    QString terminator = QStringLiteral("\n");  // terminator: "\n", "\r\n" or "\r"
    int valueField = 0;                         // value_field
    int statusField = 2;                        // status_field; -1: none
    QString okStatus = QStringLiteral("0");     // ok_status: comma list
    int timeoutMs = 1000;                       // timeout_ms
    QString functionR, functionC, functionL;    // function_r, function_c, function_l
    bool autoAccept = false;                    // auto
    int settleCount = 3;                        // settle_count
    double settleTolerance = 0.002;             // settle_tolerance, relative
    int pollMs = 250;                           // poll_ms
    QString model = QStringLiteral("generic");  // model: generic, e4980a, th2829, gw-lcr6000
    // function_cmd, frequency_cmd, level_cmd, bias_cmd, trigger_cmd: a template of the model
    // replaced ("{}" is the value); empty: the model's.
    QString functionCmd, frequencyCmd, levelCmd, biasCmd, triggerCmd;
    int settleMs = 200;                         // settle_ms: after a condition changed, before reading
    int secondaryField = 1;                     // secondary_field; -1: none

    static const QStringList &Protocols();
    bool IsScpi() const { return protocol == QLatin1String("scpi"); }
    // The port the reading opens: KETRIN_METER_PORT when set, else `port`.
    QString EffectivePort() const;
    ScpiLayout Layout() const;
    // The command that sets the meter to measure the quantity; empty when none is configured.
    QString FunctionCommand(Quantity quantity) const;
    QStringList SetupCommands() const;
    // The model's command templates with the keys that replace them.
    MeterTemplates Templates() const;
    // Whether the meter is driven to each row's conditions (a model other than generic, or a
    // template given by a key).
    bool SendsConditions() const;
    QSerialPort::Parity SerialParity() const;
    // One line per value that is not allowed, naming the key; empty when all are good.
    QStringList Problems() const;

    bool operator==(const MeterSettings &o) const;
    bool operator!=(const MeterSettings &o) const { return !(*this == o); }
};

// Reads the group "meter"; a value that is missing takes the default, one that is not allowed
// takes the default and adds a line to *problems.
MeterSettings ReadMeterSettings(QSettings &settings, QStringList *problems);
// The settings file of the program.
MeterSettings ReadMeterSettings(QStringList *problems);
void WriteMeterSettings(QSettings &settings, const MeterSettings &meter);
void WriteMeterSettings(const MeterSettings &meter);
