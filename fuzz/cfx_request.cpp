// Any bytes a peer on the broker can send to the endpoint's request address, and as the MES's
// answer: every request gets an answer that is a JSON envelope naming itself (or none, for a
// WhoIsThereRequest it does not match), and an answer of the MES is read as pass, fail or silent.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

#include "cfx/cfxendpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CfxEndpointInfo info;
    info.handle = QStringLiteral("ketrin.fuzz");
    info.requestUri = QStringLiteral("amqp://127.0.0.1:5672");
    info.requestAddress = QStringLiteral("/queue/ketrin.fuzz");
    CfxEnvelope envelope;
    envelope.source = info.handle;
    envelope.uniqueId = QUuid::createUuid();
    envelope.timeStamp = 1767225600000;
    const CfxAnswer answer = CfxAnswerRequest(bytes, info, envelope);
    if (answer.name.isEmpty() != answer.body.isEmpty())
        std::abort();
    if (!answer.name.isEmpty()) {
        QJsonParseError error;
        const QJsonObject e = QJsonDocument::fromJson(answer.body, &error).object();
        if (error.error != QJsonParseError::NoError || e.value(QStringLiteral("MessageName")).toString() != answer.name
            || !e.value(QStringLiteral("MessageBody")).isObject())
            std::abort();
    }
    const CfxValidation v = CfxReadValidation(bytes);
    if (v.outcome != CfxValidation::Outcome::Passed && v.outcome != CfxValidation::Outcome::Failed
        && v.outcome != CfxValidation::Outcome::Silent)
        std::abort();
    return 0;
}
