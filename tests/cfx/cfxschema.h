/*
 * Validates CFX messages in the tests against a table of field rules read from a JSON file.
 * Check() parses the message and walks it with Object(), which hands each field to Value();
 * Value() calls itself for list items and goes back to Object() for nested types. Faults are
 * collected in one list passed by reference, so one run reports them all, except that text which
 * is no JSON object ends the check at once.
 */
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

// Checks a message against tests/cfx/data/cfx-required.json: the envelope, then the body by the
// envelope's MessageName. Returns every fault found, as "path: what"; none for a good message.
class CfxSchema {
public:
    // A file that cannot be opened or parsed leaves m_schema empty. Check() then faults any
    // message, as no MessageName is found, so a missing schema cannot pass for a good message.
    CfxSchema()
    {
        QFile f(QStringLiteral(KETRIN_CFX_DATA "/cfx-required.json"));
        if (f.open(QIODevice::ReadOnly))
            m_schema = QJsonDocument::fromJson(f.readAll()).object();
    }
    bool Loaded() const { return !m_schema.isEmpty(); }

    QStringList Check(const QByteArray &json) const
    {
        QStringList faults;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {QStringLiteral("not a JSON object: %1").arg(error.errorString())};
        const QJsonObject envelope = doc.object();
        Object(envelope, QStringLiteral("Envelope"), QStringLiteral("$"), faults);
        // A missing or non-string name becomes an empty string and is reported as having no
        // schema.
        const QString name = envelope.value(QStringLiteral("MessageName")).toString();
        if (!m_schema.contains(name))
            faults << QStringLiteral("$.MessageName: no schema for \"%1\"").arg(name);
        else
            Object(envelope.value(QStringLiteral("MessageBody")).toObject(), name, QStringLiteral("$.MessageBody"), faults);
        return faults;
    }

private:
    // Checks both ways: each field of the type must be present, then no other field may be. A
    // nullable field may be null but not left out.
    void Object(const QJsonObject &o, const QString &type, const QString &path, QStringList &faults) const
    {
        const QJsonObject fields = m_schema.value(type).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (!o.contains(it.key()))
                faults << QStringLiteral("%1.%2: missing").arg(path, it.key());
            else
                Value(o.value(it.key()), it.value(), path + QLatin1Char('.') + it.key(), faults);
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!fields.contains(it.key()))
                faults << QStringLiteral("%1.%2: not a field of %3").arg(path, it.key(), type);
        }
    }

    void Value(const QJsonValue &v, const QJsonValue &rule, const QString &path, QStringList &faults) const
    {
        if (rule.isArray()) {
            if (!v.isArray()) {
                faults << path + QStringLiteral(": not a list");
                return;
            }
            // One rule, the first element, applies to every item, so an empty list passes. Items
            // are named by index, as in "$.MessageBody.X[0]".
            const QString item = rule.toArray().at(0).toString();
            const QJsonArray list = v.toArray();
            for (int i = 0; i < list.size(); ++i)
                Value(list.at(i), item, QStringLiteral("%1[%2]").arg(path).arg(i), faults);
            return;
        }
        QString kind = rule.toString();
        // The mark belongs to the whole rule and is cut off before the kind is compared: "time?"
        // becomes "time", and "enum:A,B?" allows A, B or null.
        const bool nullable = kind.endsWith(QLatin1Char('?'));
        if (nullable)
            kind.chop(1);
        if (v.isNull()) {
            if (!nullable)
                faults << path + QStringLiteral(": null");
            return;
        }
        // Times need a zone, Z or an offset; spans may lead with days, as in "1.02:03:04". For
        // int, toInteger() gives 0 for a fraction, so 2.5 fails while 3.0 passes.
        bool ok = true;
        if (kind == QLatin1String("string"))
            ok = v.isString();
        else if (kind == QLatin1String("uuid"))
            ok = v.isString() && !QUuid::fromString(v.toString()).isNull();
        else if (kind == QLatin1String("time"))
            ok = v.isString()
                && QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?(Z|[+-]\\d\\d:\\d\\d)$"))
                       .match(v.toString())
                       .hasMatch();
        else if (kind == QLatin1String("span"))
            ok = v.isString() && QRegularExpression(QStringLiteral("^(\\d+\\.)?\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?$")).match(v.toString()).hasMatch();
        else if (kind == QLatin1String("int"))
            ok = v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
        else if (kind == QLatin1String("number"))
            ok = v.isDouble();
        else if (kind == QLatin1String("bool"))
            ok = v.isBool();
        else if (kind == QLatin1String("object"))
            ok = v.isObject();
        else if (kind == QLatin1String("array"))
            ok = v.isArray();
        else if (kind.startsWith(QLatin1String("enum:")))
            ok = v.isString() && kind.mid(5).split(QLatin1Char(',')).contains(v.toString());
        else if (kind.startsWith(QLatin1String("const:")))
            ok = v.isString() && v.toString() == kind.mid(6);
        else if (m_schema.contains(kind)) {
            // The kind names another type of the schema, whose fields are checked under the longer
            // path.
            if (!v.isObject())
                faults << path + QStringLiteral(": not an object");
            else
                Object(v.toObject(), kind, path, faults);
            return;
        } else {
            // A misspelt rule is a fault too, otherwise the field would go unchecked.
            faults << path + QStringLiteral(": unknown rule ") + kind;
            return;
        }
        // QJsonDocument holds only an object or an array at the top, so the value is wrapped in a
        // list and 2.5 is shown as [2.5].
        if (!ok)
            faults << QStringLiteral("%1: not %2: %3")
                          .arg(path, rule.toString(), QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
    }

    // Type name to an object of field name and rule; "Envelope" and the message names are keys
    // alike. Filled only by the constructor.
    QJsonObject m_schema;
};
