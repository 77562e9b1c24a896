/*
 * Loads, checks and stores the meter's configuration and derives from it what the rest of the
 * program needs: port, reply layout, command templates, parity. Reading turns each key's text into
 * a member, puts the default back where the text is not allowed, and then settles clashes between
 * fields. Problems() applies matching limits to a MeterSettings filled in elsewhere, such as by a
 * form, so a limit changed in one place has to change in the other. Both the reader and the writer
 * work inside the "meter" group, and their key names have to match letter for letter.
 */
#include "meter/metersettings.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/settingsfile.h"

namespace {

// SerialParity() uses the position in this list as an index into its own array, so the order here
// and there must stay the same.
const QStringList kParities{QStringLiteral("none"), QStringLiteral("even"), QStringLiteral("odd"),
                            QStringLiteral("space"), QStringLiteral("mark")};

// QSettings gives an unquoted value with commas as a list; the key means the text.
QString Text(const QVariant &v)
{
    // An unquoted ok_status=0,1 arrives as the list "0", "1" and is joined back to "0,1".
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

// Parses a comma list of whole numbers, all or nothing: one bad part rejects the whole text. "0,
// +1" gives 0 and 1. An empty text is rejected too, because split() then yields one empty part,
// which is not a number.
std::optional<QList<int>> IntList(const QString &text)
{
    QList<int> codes;
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        QString t = part.trimmed();
        // One leading plus is dropped, so "+0" and "0" give the same code.
        if (t.startsWith(u'+'))
            t.remove(0, 1);
        const int code = t.toInt(&ok);
        if (!ok)
            return std::nullopt;
        codes << code;
    }
    return codes;
}

// A terminator as the file may spell it: the characters themselves, or their escapes.
std::optional<QString> Terminator(const QString &text)
{
    // Both spellings lead to the real control characters, so what is kept in the settings never
    // holds a backslash. The whole text must match; a terminator with a blank beside it is
    // refused.
    if (text == u"\n" || text == u"\\n")
        return QStringLiteral("\n");
    if (text == u"\r\n" || text == u"\\r\\n")
        return QStringLiteral("\r\n");
    if (text == u"\r" || text == u"\\r")
        return QStringLiteral("\r");
    return std::nullopt;
}

}  // namespace

// The accepted protocol names, all lower case. The list is built on the first call and lives until
// the program ends, so the reference stays valid for callers.
const QStringList &MeterSettings::Protocols()
{
    static const QStringList protocols{QStringLiteral("scpi"), QStringLiteral("es51919"), QStringLiteral("fs9721"),
                                       QStringLiteral("es51922")};
    return protocols;
}

QString MeterSettings::EffectivePort() const
{
    // A variable that is set but empty counts as not set, and the configured port is used.
    const QByteArray overridden = qgetenv("KETRIN_METER_PORT");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return port;
}

// Gathers the field positions and accepted statuses for the reply parser. An okStatus that does
// not parse falls back to the single status 0, so the layout is usable even for settings that have
// not gone through Problems().
ScpiLayout MeterSettings::Layout() const
{
    ScpiLayout layout;
    layout.valueField = valueField;
    layout.statusField = statusField;
    layout.okStatus = IntList(okStatus).value_or(QList<int>{0});
    layout.secondaryField = secondaryField;
    return layout;
}

// Starts from the model's templates and lays the user's own commands over them, one by one. A
// model that is not known gets the generic templates, which is why ModelTemplates() must always
// know "generic": its result is dereferenced unchecked.
MeterTemplates MeterSettings::Templates() const
{
    std::optional<MeterTemplates> known = ModelTemplates(model);
    MeterTemplates t = known ? std::move(*known) : *ModelTemplates(QStringLiteral("generic"));
    // A key holding only blanks counts as empty and leaves the model's template in place. A key
    // can therefore replace a template but not switch it off.
    const auto over = [](QString &templ, const QString &key) {
        if (!key.trimmed().isEmpty())
            templ = key.trimmed();
    };
    over(t.function, functionCmd);
    over(t.frequency, frequencyCmd);
    over(t.level, levelCmd);
    over(t.bias, biasCmd);
    over(t.trigger, triggerCmd);
    return t;
}

// Works on the merged templates, so one key such as frequency_cmd is enough to make this true for
// a SCPI meter. The trigger template is left out on purpose of the test: a trigger alone sets no
// condition. For the stream protocols the result is false whatever the templates hold.
bool MeterSettings::SendsConditions() const
{
    const MeterTemplates t = Templates();
    return IsScpi() && (!t.function.isEmpty() || !t.frequency.isEmpty() || !t.level.isEmpty() || !t.bias.isEmpty());
}

QString MeterSettings::FunctionCommand(Quantity quantity) const
{
    // There is no default branch, so a compiler can warn when a Quantity is added and not handled
    // here. The empty return below covers a value outside the enum.
    switch (quantity) {
    case Quantity::Resistance: return functionR;
    case Quantity::Capacitance: return functionC;
    case Quantity::Inductance: return functionL;
    }
    return {};
}

QStringList MeterSettings::SetupCommands() const
{
    QStringList commands;
    // Empty pieces are skipped, so "A; ;B;" gives just A and B. Each semicolon separates, so a
    // single command cannot contain one.
    for (const QString &c : setup.split(u';'))
        if (!c.trimmed().isEmpty())
            commands << c.trimmed();
    return commands;
}

QSerialPort::Parity MeterSettings::SerialParity() const
{
    // Same order as kParities: "odd" is found at index 2, which is OddParity here.
    static const QSerialPort::Parity kValues[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                  QSerialPort::OddParity, QSerialPort::SpaceParity,
                                                  QSerialPort::MarkParity};
    const qsizetype i = kParities.indexOf(parity);
    // An unknown name gives -1, which must not be used as an index; it means no parity.
    return i < 0 ? QSerialPort::NoParity : kValues[i];
}

// Runs through all the rules without stopping at the first broken one, so the user sees everything
// at once. Names are compared as they stand, without trimming or lower-casing: "SCPI" is a problem
// here, while ReadMeterSettings() would turn it into "scpi" first.
QStringList MeterSettings::Problems() const
{
    QStringList p;
    if (!Protocols().contains(protocol))
        p << QCoreApplication::translate("MeterSettings", "protocol \"%1\" is not one of %2").arg(protocol, Protocols().join(QStringLiteral(", ")));
    if (port.trimmed().isEmpty())
        p << QCoreApplication::translate("MeterSettings", "port is empty");
    if (baud <= 0)
        p << QCoreApplication::translate("MeterSettings", "baud %1 is not a baud rate").arg(baud);
    if (dataBits < 5 || dataBits > 8)
        p << QCoreApplication::translate("MeterSettings", "data_bits %1 is not 5, 6, 7 or 8").arg(dataBits);
    if (!kParities.contains(parity))
        p << QCoreApplication::translate("MeterSettings", "parity \"%1\" is not one of %2").arg(parity, kParities.join(QStringLiteral(", ")));
    if (stopBits != 1 && stopBits != 2)
        p << QCoreApplication::translate("MeterSettings", "stop_bits %1 is not 1 or 2").arg(stopBits);
    // The query matters only to a polled meter; the stream protocols may leave it empty.
    if (IsScpi() && query.trimmed().isEmpty())
        p << QCoreApplication::translate("MeterSettings", "query is empty");
    if (!Terminator(terminator))
        p << QCoreApplication::translate("MeterSettings", "terminator is not \\n, \\r\\n or \\r");
    if (valueField < 0)
        p << QCoreApplication::translate("MeterSettings", "value_field %1 is below 0").arg(valueField);
    if (statusField < -1)
        p << QCoreApplication::translate("MeterSettings", "status_field %1 is below -1").arg(statusField);
    // The test for 0 or more keeps -1, meaning no status field, from counting as a clash.
    if (statusField >= 0 && statusField == valueField)
        p << QCoreApplication::translate("MeterSettings", "status_field and value_field are the same field");
    if (!IntList(okStatus))
        p << QCoreApplication::translate("MeterSettings", "ok_status \"%1\" is not a comma list of numbers").arg(okStatus);
    if (timeoutMs <= 0)
        p << QCoreApplication::translate("MeterSettings", "timeout_ms %1 is not above 0").arg(timeoutMs);
    if (settleCount < 1)
        p << QCoreApplication::translate("MeterSettings", "settle_count %1 is below 1").arg(settleCount);
    // Written as a negated range so that NaN is caught too: it fails both comparisons, and the
    // negation then reports it. 0 is allowed, 1 is not.
    if (!(settleTolerance >= 0 && settleTolerance < 1))
        p << QCoreApplication::translate("MeterSettings", "settle_tolerance %1 is not from 0 up to 1").arg(settleTolerance);
    if (pollMs <= 0)
        p << QCoreApplication::translate("MeterSettings", "poll_ms %1 is not above 0").arg(pollMs);
    if (!MeterModelNames().contains(model))
        p << QCoreApplication::translate("MeterSettings", "model \"%1\" is not one of %2").arg(model, MeterModelNames().join(QStringLiteral(", ")));
    if (settleMs < 0)
        p << QCoreApplication::translate("MeterSettings", "settle_ms %1 is below 0").arg(settleMs);
    if (secondaryField < -1)
        p << QCoreApplication::translate("MeterSettings", "secondary_field %1 is below -1").arg(secondaryField);
    return p;
}

// Compares every member, so a new one has to be added here or a change to it goes unnoticed;
// operator!= relies on this as well. The tolerance is compared exactly, with no rounding margin.
bool MeterSettings::operator==(const MeterSettings &o) const
{
    return protocol == o.protocol && port == o.port && baud == o.baud && dataBits == o.dataBits
        && parity == o.parity && stopBits == o.stopBits && setup == o.setup && query == o.query
        && terminator == o.terminator && valueField == o.valueField && statusField == o.statusField
        && okStatus == o.okStatus && timeoutMs == o.timeoutMs && functionR == o.functionR
        && functionC == o.functionC && functionL == o.functionL && autoAccept == o.autoAccept
        && settleCount == o.settleCount && settleTolerance == o.settleTolerance && pollMs == o.pollMs
        && model == o.model && functionCmd == o.functionCmd && frequencyCmd == o.frequencyCmd && levelCmd == o.levelCmd
        && biasCmd == o.biasCmd && triggerCmd == o.triggerCmd && settleMs == o.settleMs
        && secondaryField == o.secondaryField;
}

// The group is opened here and closed before returning, so the caller gets the QSettings back at
// the level it had. `problems` may be null when the caller does not want the list.
MeterSettings ReadMeterSettings(QSettings &settings, QStringList *problems)
{
    const MeterSettings defaults;
    MeterSettings m;
    QStringList bad;
    settings.beginGroup(QStringLiteral("meter"));
    // Each key: read when present; a value that does not parse or is not allowed keeps the
    // default and is named.
    const auto check = [&](const char *key, auto &member, auto read, auto defaultValue) {
        const QString k = QString::fromLatin1(key);
        // A missing key is no problem: the member already holds its default from construction.
        if (!settings.contains(k))
            return;
        const QVariant v = settings.value(k);
        const QString text = Text(v);
        // The read functions write into the member before they judge the value, so a refused one
        // has to be overwritten. With baud=-5 the member is -5 for a moment, then 9600 again, and
        // `baud "-5"` is noted.
        if (!read(text, member)) {
            member = defaultValue;
            bad << QCoreApplication::translate("MeterSettings", "%1 \"%2\"").arg(k, text);
        }
    };
    // The range is left to the caller, which must test the result first: on a text that is no
    // number, `out` is set to 0, a value some keys allow.
    const auto asInt = [](const QString &t, int &out) {
        bool ok = false;
        out = t.trimmed().toInt(&ok);
        return ok;
    };
    // Free text is taken as it is, blanks included, and is never refused.
    const auto asText = [](const QString &t, QString &out) {
        out = t;
        return true;
    };
    check("protocol", m.protocol, [](const QString &t, QString &out) {
        out = t.trimmed().toLower();
        return MeterSettings::Protocols().contains(out);
    }, defaults.protocol);
    check("port", m.port, [](const QString &t, QString &out) {
        out = t.trimmed();
        return !out.isEmpty();
    }, defaults.port);
    check("baud", m.baud, [&](const QString &t, int &out) { return asInt(t, out) && out > 0; }, defaults.baud);
    check("data_bits", m.dataBits, [&](const QString &t, int &out) { return asInt(t, out) && out >= 5 && out <= 8; },
          defaults.dataBits);
    check("parity", m.parity, [](const QString &t, QString &out) {
        out = t.trimmed().toLower();
        return kParities.contains(out);
    }, defaults.parity);
    check("stop_bits", m.stopBits, [&](const QString &t, int &out) { return asInt(t, out) && (out == 1 || out == 2); },
          defaults.stopBits);
    check("setup", m.setup, asText, defaults.setup);
    check("query", m.query, [](const QString &t, QString &out) {
        out = t.trimmed();
        return !out.isEmpty();
    }, defaults.query);
    // The text is not trimmed, because trimming would eat a terminator given as the real
    // characters.
    check("terminator", m.terminator, [](const QString &t, QString &out) {
        const auto term = Terminator(t);
        out = term.value_or(QString());
        return term.has_value();
    }, defaults.terminator);
    check("value_field", m.valueField, [&](const QString &t, int &out) { return asInt(t, out) && out >= 0; },
          defaults.valueField);
    check("status_field", m.statusField, [&](const QString &t, int &out) { return asInt(t, out) && out >= -1; },
          defaults.statusField);
    check("ok_status", m.okStatus, [](const QString &t, QString &out) {
        out = t.trimmed();
        return IntList(out).has_value();
    }, defaults.okStatus);
    check("timeout_ms", m.timeoutMs, [&](const QString &t, int &out) { return asInt(t, out) && out > 0; },
          defaults.timeoutMs);
    check("function_r", m.functionR, asText, defaults.functionR);
    check("function_c", m.functionC, asText, defaults.functionC);
    check("function_l", m.functionL, asText, defaults.functionL);
    // The false stored for an unreadable flag is only a filler; the refusal makes check() put the
    // default back.
    check("auto", m.autoAccept, [](const QString &t, bool &out) {
        const std::optional<bool> flag = ParseSettingsFlag(t);
        out = flag.value_or(false);
        return flag.has_value();
    }, defaults.autoAccept);
    check("settle_count", m.settleCount, [&](const QString &t, int &out) { return asInt(t, out) && out >= 1; },
          defaults.settleCount);
    // The decimal sign is a point. A value typed as 0,002 comes in as a list, is joined to
    // "0,002", fails to parse and leaves the default 0.002.
    check("settle_tolerance", m.settleTolerance, [](const QString &t, double &out) {
        bool ok = false;
        out = t.trimmed().toDouble(&ok);
        return ok && out >= 0 && out < 1;
    }, defaults.settleTolerance);
    check("poll_ms", m.pollMs, [&](const QString &t, int &out) { return asInt(t, out) && out > 0; }, defaults.pollMs);
    check("model", m.model, [](const QString &t, QString &out) {
        out = t.trimmed().toLower();
        return MeterModelNames().contains(out);
    }, defaults.model);
    check("function_cmd", m.functionCmd, asText, defaults.functionCmd);
    check("frequency_cmd", m.frequencyCmd, asText, defaults.frequencyCmd);
    check("level_cmd", m.levelCmd, asText, defaults.levelCmd);
    check("bias_cmd", m.biasCmd, asText, defaults.biasCmd);
    check("trigger_cmd", m.triggerCmd, asText, defaults.triggerCmd);
    check("settle_ms", m.settleMs, [&](const QString &t, int &out) { return asInt(t, out) && out >= 0; },
          defaults.settleMs);
    check("secondary_field", m.secondaryField, [&](const QString &t, int &out) { return asInt(t, out) && out >= -1; },
          defaults.secondaryField);
    settings.endGroup();
    // Values that are each allowed but do not go together.
    if (m.statusField >= 0 && m.statusField == m.valueField) {
        // This also happens when just one key is given: value_field=2 with no status_field meets
        // the default status field 2.
        bad << QCoreApplication::translate("MeterSettings", "status_field \"%1\"").arg(m.statusField);
        // The status field gives way, never the value field. With both at 3 it returns to its
        // default 2; with both at 2 the default would clash again, so it becomes -1 and no status
        // is read.
        m.statusField = m.valueField == defaults.statusField ? -1 : defaults.statusField;
    }
    // Replaces what the caller's list held, so an empty list after the call means nothing was
    // refused.
    if (problems)
        *problems = bad;
    return m;
}

MeterSettings ReadMeterSettings(QStringList *problems)
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    return ReadMeterSettings(settings, problems);
}

// Writes each member without checking it; a value that is not allowed would be turned back into
// the default at the next read. A new key needs a line here and a check() line in
// ReadMeterSettings().
void WriteMeterSettings(QSettings &settings, const MeterSettings &m)
{
    settings.beginGroup(QStringLiteral("meter"));
    settings.setValue(QStringLiteral("protocol"), m.protocol);
    settings.setValue(QStringLiteral("port"), m.port);
    settings.setValue(QStringLiteral("baud"), m.baud);
    settings.setValue(QStringLiteral("data_bits"), m.dataBits);
    settings.setValue(QStringLiteral("parity"), m.parity);
    settings.setValue(QStringLiteral("stop_bits"), m.stopBits);
    settings.setValue(QStringLiteral("setup"), m.setup);
    settings.setValue(QStringLiteral("query"), m.query);
    // Stored as the real characters, which Terminator() accepts on reading just as it does the
    // escapes.
    settings.setValue(QStringLiteral("terminator"), m.terminator);
    settings.setValue(QStringLiteral("value_field"), m.valueField);
    settings.setValue(QStringLiteral("status_field"), m.statusField);
    settings.setValue(QStringLiteral("ok_status"), m.okStatus);
    settings.setValue(QStringLiteral("timeout_ms"), m.timeoutMs);
    settings.setValue(QStringLiteral("function_r"), m.functionR);
    settings.setValue(QStringLiteral("function_c"), m.functionC);
    settings.setValue(QStringLiteral("function_l"), m.functionL);
    settings.setValue(QStringLiteral("auto"), m.autoAccept);
    settings.setValue(QStringLiteral("settle_count"), m.settleCount);
    settings.setValue(QStringLiteral("settle_tolerance"), m.settleTolerance);
    settings.setValue(QStringLiteral("poll_ms"), m.pollMs);
    settings.setValue(QStringLiteral("model"), m.model);
    settings.setValue(QStringLiteral("function_cmd"), m.functionCmd);
    settings.setValue(QStringLiteral("frequency_cmd"), m.frequencyCmd);
    settings.setValue(QStringLiteral("level_cmd"), m.levelCmd);
    settings.setValue(QStringLiteral("bias_cmd"), m.biasCmd);
    settings.setValue(QStringLiteral("trigger_cmd"), m.triggerCmd);
    settings.setValue(QStringLiteral("settle_ms"), m.settleMs);
    settings.setValue(QStringLiteral("secondary_field"), m.secondaryField);
    settings.endGroup();
    // Pushes the changes to storage now instead of waiting for QSettings to do it later, so
    // another QSettings object or process can see them.
    settings.sync();
}

void WriteMeterSettings(const MeterSettings &meter)
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    WriteMeterSettings(settings, meter);
}
