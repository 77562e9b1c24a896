#pragma once

#include <QList>
#include <functional>

class QSqlQuery;
class QString;

namespace JournalSchema {

// Runs one statement on the query; false when it fails (the caller keeps why).
using Run = std::function<bool(const QString &sql)>;

// The steps a journal at user_version `version` has taken: those it recorded, or for a journal
// without the record every step up to its version, a step that names what it adds only when the
// journal has that. Empty with *ok false when they cannot be read.
QList<int> TakenSteps(QSqlQuery &q, const Run &run, int version, bool *ok);
// Whether a journal that has taken these steps lacks one of this version's.
bool LacksSteps(const QList<int> &taken);
// Takes the steps the journal lacks and records them, inside the caller's transaction: the tables
// for a new one (version below 1), then each step not taken yet, in order; user_version becomes the
// newest step taken. False when a statement fails.
bool TakeSteps(QSqlQuery &q, const Run &run, int version);

}  // namespace JournalSchema
