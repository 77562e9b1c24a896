#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "cfx/cfxmessages.h"
#include "journal/journal.h"

struct ComponentRow;

// A component row of the table as a CFX test: none unless its verdict is "OK" or "NG". The
// measured value is given in the row's unit (converted exactly when another unit of the same
// quantity was typed); a row without a unit was compared as text and carries no measurement.
std::optional<CfxRowResult> CfxRowFrom(const ComponentRow &row, qint64 measuredAt);

// A new envelope from this station's handle, at `at` (UTC ms) in the station's offset.
CfxEnvelope CfxNewEnvelope(const QString &handle, qint64 at);
// A message for the outbox, its envelope new.
OutboxMessage CfxOutboxMessage(const char *name, const QString &handle, qint64 at,
                               const std::function<QByteArray(const CfxEnvelope &)> &build);

// The messages of a board's start and of its save, each in its envelope from this station's
// handle, with a new UniqueID that stays with it through every resend.
std::vector<OutboxMessage> CfxStartMessages(const CfxBoardResult &board, const QString &handle, qint64 at);
std::vector<OutboxMessage> CfxSaveMessages(const CfxBoardResult &board, const QString &handle, qint64 at);
// The end of a board's work that was never saved.
std::vector<OutboxMessage> CfxAbortMessages(const CfxBoardResult &board, const QString &handle, qint64 at);
