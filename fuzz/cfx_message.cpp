// The CFX messages over any texts a workbook, a scanner or an operator can give and any numbers:
// every message is JSON that reads back, and every text and finite number in it reads back as
// it went in.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfx/cfxmessages.h"

namespace {
// Returns the text from `at` up to the next newline and moves `at` past that newline. Without one
// it takes the rest and leaves `at` at all.size(), where substr is still valid, so later calls
// return empty fields instead of throwing.
QString Field(const std::string &all, size_t &at)
{
    const size_t end = all.find('\n', at);
    const std::string f = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    // Invalid UTF-8 becomes replacement characters here, so the later checks compare against this
    // decoded text, not the raw input bytes.
    return QString::fromUtf8(f.data(), static_cast<qsizetype>(f.size()));
}

// Aborts rather than asserts, so a failed check also stops the run in builds with NDEBUG.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 8 bytes of a double, then serial \n operator \n workbook \n location \n unit.
    double value = 0;
    if (size >= sizeof value)
        std::memcpy(&value, data, sizeof value);
    // With 12 bytes the texts are the last 4; with 5 the offset is 5 and the length 0, so value
    // stays 0 and every field is empty.
    const std::string all(reinterpret_cast<const char *>(data) + std::min(size, sizeof value),
                          size - std::min(size, sizeof value));
    size_t at = 0;
    CfxBoardResult board;
    board.serial = Field(all, at);
    board.operatorName = Field(all, at);
    board.workbookName = Field(all, at);
    // A fixed id, like the fixed time below, keeps each run dependent on the input alone.
    board.transactionId = QUuid::fromString(QStringLiteral("2c24590d-39c5-4039-96a5-91900cecedfa"));
    CfxRowResult row;
    row.location = Field(all, at);
    row.unit = Field(all, at);
    row.measured = value;
    row.expected = value;
    row.passed = size % 2 == 0;
    // Two rows, because the checks below read the test at index 1.
    board.rows = {row, row};
    CfxEnvelope e;
    e.source = board.operatorName;
    e.uniqueId = board.transactionId;
    e.timeStamp = 1798102800000LL;
    for (const QByteArray &json : {CfxWorkStartedMessage(board, e), CfxUnitsTestedMessage(board, e),
                                   CfxWorkCompletedMessage(board, e)}) {
        QJsonParseError error;
        const QJsonObject envelope = QJsonDocument::fromJson(json, &error).object();
        Check(error.error == QJsonParseError::NoError);
        Check(envelope.value("Source").toString() == e.source);
    }
    const QJsonObject unit = QJsonDocument::fromJson(CfxUnitsTestedMessage(board, e))
                                 .object()["MessageBody"].toObject()["TestedUnits"].toArray()[0].toObject();
    Check(unit["UnitIdentifier"].toString() == board.UnitIdentifier());
    const QJsonObject test = unit["Tests"].toArray()[1].toObject();
    Check(test["TestName"].toString() == row.location);
    const QJsonArray measurements = test["Measurements"].toArray();
    // JSON has no NaN or infinity, so a non-finite value must leave the list empty.
    Check(measurements.size() == (std::isfinite(value) ? 1 : 0));
    if (std::isfinite(value)) {
        const QJsonObject v = measurements[0].toObject()["MeasuredValue"].toObject();
        // Exact equality is intended: the number written must have enough digits to restore the
        // same double.
        Check(v["Value"].toDouble() == value);
        Check(v["ValueUnits"].toString() == row.unit || (row.unit.isEmpty() && v["ValueUnits"].isNull()));
    }
    return 0;
}
