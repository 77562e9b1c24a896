#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <optional>

#include "cfx/cfxmessages.h"

// JSON written straight into bytes, in the order the SDK's classes declare their fields (a
// reader of the SDK's own examples finds them where it expects). Enumerations are their names.
class JsonOut {
public:
    explicit JsonOut(int reserve) { m_out.reserve(reserve); }

    JsonOut &Begin(const char *key = nullptr) { return Open(key, '{'); }
    JsonOut &BeginList(const char *key) { return Open(key, '['); }
    JsonOut &End() { m_out.append('}'); m_first = false; return *this; }
    JsonOut &EndList() { m_out.append(']'); m_first = false; return *this; }

    JsonOut &Text(const char *key, const QString &value)
    {
        Key(key);
        String(value);
        return *this;
    }
    JsonOut &Latin(const char *key, const char *value)
    {
        Key(key);
        m_out.append('"').append(value).append('"');
        return *this;
    }
    // An empty or null text is written as null, as the SDK writes an unset string.
    JsonOut &TextOrNull(const char *key, const QString &value)
    {
        return value.isEmpty() ? Null(key) : Text(key, value);
    }
    JsonOut &Null(const char *key)
    {
        Key(key);
        m_out.append("null");
        return *this;
    }
    JsonOut &Bool(const char *key, bool value)
    {
        Key(key);
        m_out.append(value ? "true" : "false");
        return *this;
    }
    JsonOut &Int(const char *key, qint64 value)
    {
        Key(key);
        m_out.append(QByteArray::number(value));
        return *this;
    }
    JsonOut &Number(const char *key, double value)
    {
        Key(key);
        Double(value);
        return *this;
    }
    JsonOut &Number(const char *key, const std::optional<double> &value)
    {
        if (!value || !std::isfinite(*value))
            return Null(key);
        return Number(key, *value);
    }
    JsonOut &Time(const char *key, qint64 utcMs, int offset)
    {
        if (utcMs == 0)
            return Null(key);
        return Text(key, CfxTimeText(utcMs, offset));
    }
    JsonOut &Uuid(const char *key, const QUuid &id)
    {
        Key(key);
        m_out.append('"').append(id.toByteArray(QUuid::WithoutBraces)).append('"');
        return *this;
    }
    JsonOut &EmptyList(const char *key)
    {
        Key(key);
        m_out.append("[]");
        return *this;
    }

    // JSON made elsewhere, written as it is.
    JsonOut &Raw(const char *key, const QByteArray &json)
    {
        Key(key);
        m_out.append(json);
        return *this;
    }

    QByteArray Take() { return std::move(m_out); }

private:
    JsonOut &Open(const char *key, char bracket)
    {
        if (key)
            Key(key);
        else
            Comma();
        m_out.append(bracket);
        m_first = true;
        return *this;
    }
    void Comma()
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }
    // No key: an item of a list.
    void Key(const char *key)
    {
        Comma();
        if (key)
            m_out.append('"').append(key).append("\":");
    }
    void String(const QString &value)
    {
        m_out.append('"');
        const QByteArray utf8 = value.toUtf8();
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': m_out.append("\\\""); break;
            case '\\': m_out.append("\\\\"); break;
            case '\n': m_out.append("\\n"); break;
            case '\r': m_out.append("\\r"); break;
            case '\t': m_out.append("\\t"); break;
            case '\b': m_out.append("\\b"); break;
            case '\f': m_out.append("\\f"); break;
            default:
                if (u < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    m_out.append("\\u00").append(hex[u >> 4]).append(hex[u & 15]);
                } else {
                    m_out.append(c);
                }
            }
        }
        m_out.append('"');
    }
    void Double(double value)
    {
        if (!std::isfinite(value)) {
            m_out.append("null");
            return;
        }
        // The shortest text that reads back as the same double; integral values keep ".0" as the
        // SDK's serializer writes them (28300.0).
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        const int n = static_cast<int>(result.ptr - buffer);
        m_out.append(buffer, n);
        bool plain = true;
        for (int i = 0; i < n; ++i)
            plain = plain && buffer[i] != '.' && buffer[i] != 'e' && buffer[i] != 'E';
        if (plain)
            m_out.append(".0");
    }

    QByteArray m_out;
    bool m_first = true;
};

// Opens a message: its envelope, then the body's brace; the caller writes the body's fields and
// closes both.
void CfxOpenEnvelope(JsonOut &json, const char *name, const CfxEnvelope &envelope);
