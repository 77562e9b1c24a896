/*
 * Turns a board's first article record and its component table into the rows of two forms, then
 * saves those rows as a workbook. As9102Of only reads the report content and builds text, so the
 * forms can be made without any file. WriteAs9102 takes the finished rows and drives the
 * spreadsheet link, under a temporary name until the workbook is complete. The small helpers at
 * the top map missing data to empty text, so a report without a board, a table or a signature
 * still gives both forms with their headings.
 */
#include "report/as9102.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "board/boardoutcome.h"
#include "judge/judgement.h"

namespace {
// Gives the free functions here a tr() with the translation context "As9102", as they have no
// QObject class to take one from.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(As9102)
};

// The space goes in only between two non-empty parts: "4.7" and "" give "4.7", without a trailing
// blank.
QString Joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    return b.isEmpty() ? a : a + QLatin1Char(' ') + b;
}

// A time of 0 counts as not set. The day is taken in UTC, so the same record gives the same date
// on every machine, which near midnight can differ from the local one.
QString Day(qint64 ms)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The first signature with the role wins. The result points into the board's own list, so it holds
// only while the board lives and its signatures are unchanged.
const Signature *SignatureAs(const Board *board, const char *role)
{
    if (!board)
        return nullptr;
    for (const Signature &s : board->signatures) {
        if (s.role == QLatin1String(role))
            return &s;
    }
    return nullptr;
}

// Both texts go into one arg() call, so a "%2" inside an account name stays as it is.
QString Signed(const Signature *s)
{
    return s ? QStringLiteral("%1 (%2)").arg(s->account, DecisionText(s->decision)) : QString();
}
}

As9102Forms As9102Of(const ReportContent &c, const QString &tooling)
{
    const Board *b = c.board;
    const FaiRecord fai = b ? b->fai : FaiRecord();
    const QString serial = b ? b->serial : QString();
    // The report number is the board's own: its serial and attempt.
    const QString report = b && b->HasSerial() ? QStringLiteral("%1-%2").arg(b->serial).arg(b->attempt) : QString();
    const BoardOutcome outcome = c.table ? OutcomeOf(*c.table, c.items) : BoardOutcome();
    As9102Forms f;
    // Any other kind, also an empty one, leaves field 14 blank. Only a partial inspection carries
    // its reason, as in "Partial FAI: new revision".
    QString kind = fai.kind == QLatin1String("partial") ? QStringLiteral("Partial FAI")
        : fai.kind == QLatin1String("full")             ? QStringLiteral("Full FAI")
                                                        : QString();
    if (fai.kind == QLatin1String("partial") && !fai.reason.isEmpty())
        kind += QStringLiteral(": ") + fai.reason;
    // The open/short corrections in force at the board's start go with the meter that measured it.
    const QString tool = b && !b->corrections.isEmpty() ? Text::tr("%1; corrections in force: %2").arg(tooling, b->corrections)
                                                        : tooling;
    // Either pointer may be null. Signed() takes that itself, but the date fields below must test
    // before reading the time.
    const Signature *inspector = SignatureAs(b, "inspector");
    const Signature *approver = SignatureAs(b, "approver");
    // One inner list is one sheet row, so rows differ in length. Fields without data here stay as
    // rows with an empty value, which keeps the form's numbering complete.
    f.form1 = {
        {QStringLiteral("AS9102 Form 1: Part Number Accountability")},
        {QStringLiteral("1. Part Number"), fai.partNumber},
        {QStringLiteral("2. Part Name"), fai.partName},
        {QStringLiteral("3. Serial Number"), serial},
        {QStringLiteral("4. FAI Report Number"), report},
        {QStringLiteral("5. Part Revision Level"), fai.partRevision},
        {QStringLiteral("6. Drawing Number"), fai.drawingNumber},
        {QStringLiteral("7. Drawing Revision Level"), fai.drawingRevision},
        {QStringLiteral("8. Additional Changes"), fai.bomRevision.isEmpty() ? QString() : QStringLiteral("BOM revision ") + fai.bomRevision},
        {QStringLiteral("9. Manufacturing Process Reference"), fai.lot.isEmpty() ? QString() : QStringLiteral("Lot / work order ") + fai.lot},
        {QStringLiteral("10. Organization Name"), c.station},
        {QStringLiteral("11. Supplier Code"), QString()},
        {QStringLiteral("12. P.O. Number"), QString()},
        {QStringLiteral("13. Detail / Assembly"), QStringLiteral("Assembly")},
        {QStringLiteral("14. Full FAI / Partial FAI"), kind},
        {QStringLiteral("15. Part Number"), QStringLiteral("16. Part Name"), QStringLiteral("17. Part Serial Number"),
         QStringLiteral("18. FAI Report Number")},
        {QStringLiteral("Result"), ResultTitle(outcome.result), QStringLiteral("%1 of %2 measured").arg(outcome.measured).arg(outcome.total)},
        {QStringLiteral("Customer"), fai.customer},
        {QStringLiteral("19. Signature (FAI complete)"), Signed(inspector)},
        {QStringLiteral("20. Date"), inspector ? Day(inspector->at) : QString()},
        {QStringLiteral("21. Reviewed By"), Signed(approver)},
        {QStringLiteral("22. Date"), approver ? Day(approver->at) : QString()},
        {QStringLiteral("23. Customer Approval"), QString()},
        {QStringLiteral("24. Date"), QString()},
    };
    // The last of these six rows heads the eight columns. Each component row added below must have
    // its eight cells in this same order.
    f.form3 = {
        {QStringLiteral("AS9102 Form 3: Characteristic Accountability, Verification and Compatibility Evaluation")},
        {QStringLiteral("1. Part Number"), fai.partNumber},
        {QStringLiteral("2. Part Name"), fai.partName},
        {QStringLiteral("3. Serial Number"), serial},
        {QStringLiteral("4. FAI Report Number"), report},
        {QStringLiteral("5. Char. No."), QStringLiteral("6. Reference Location"), QStringLiteral("7. Characteristic Designator"),
         QStringLiteral("8. Requirement"), QStringLiteral("9. Results"), QStringLiteral("10. Designed / Qualified Tooling"),
         QStringLiteral("11. Nonconformance Number"), QStringLiteral("12. Additional Data / Comments")},
    };
    // Without a table the form ends after its headings.
    for (int i = 0; c.table && i < c.items; ++i) {
        const ComponentRow &r = c.table->Row(i);
        // A nominal value of 100 with limits 95 and 105 in ohm reads "100 ohm (95 ohm .. 105
        // ohm)"; with both limits empty the bracket is left out.
        QString requirement = Joined(r.stdValue, r.unit);
        if (!r.minValue.isEmpty() || !r.maxValue.isEmpty())
            requirement += QStringLiteral(" (%1 .. %2)").arg(Joined(r.minValue, r.unit), Joined(r.maxValue, r.unit));
        // An explicit NG has no unit; a component without a value says so.
        const QString result = r.result.isEmpty() ? Text::tr("not measured")
            : r.actValue == kVerdictNg            ? kVerdictNg
                                                  : Joined(r.actValue, r.actUnit);
        // Only the parts that exist are collected, so the join leaves no stray separators: a
        // second value D of 0.02 and the function CS-D at 120 end the cell with "D 0.02; CS-D
        // 120".
        QStringList comments;
        if (!r.result.isEmpty())
            comments << r.result;
        if (!r.note.isEmpty())
            comments << r.note;
        if (!r.secondaryName.isEmpty())
            comments << r.secondaryName + QLatin1Char(' ') + r.conditions.secondary;
        if (!r.testFunction.isEmpty())
            comments << Joined(r.testFunction, r.testFrequency);
        // The nonconformance number is built from the report number and the location: serial SN7,
        // attempt 2, location R15 give "NG SN7-2-R15". Without a serial a dash stands for the
        // report number.
        f.form3.push_back({QString::number(i + 1), r.loc, QString(), requirement.trimmed(), result, tool,
                           r.result == kVerdictNg ? QStringLiteral("NG %1-%2").arg(report.isEmpty() ? QStringLiteral("-") : report, r.loc)
                                                  : QString(),
                           comments.join(QStringLiteral("; "))});
    }
    return f;
}

// Only the last extension is dropped: "SN7.2.pdf" becomes "SN7.2-AS9102.xlsx".
QString As9102PathFor(const QString &reportPath)
{
    const QFileInfo info(reportPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-AS9102.xlsx"));
}

void WriteAs9102(SpreadsheetLink &link, const QString &path, const As9102Forms &forms)
{
    const QFileInfo info(path);
    // The temporary file lies in the target's own folder, so the rename at the end does not have
    // to cross file systems. The time in milliseconds keeps its name apart from one left by an
    // earlier run.
    const QString temporary = info.dir().filePath(QStringLiteral(".%1-%2.xlsx")
                                                      .arg(info.completeBaseName())
                                                      .arg(QDateTime::currentMSecsSinceEpoch()));
    try {
        // The order matters: the new workbook's active sheet takes Form 1 and its name before Form
        // 3 is added, and the link closes the workbook before the file is renamed.
        link.NewWorkbook();
        link.PutBlock(1, 1, forms.form1);
        link.NameActiveSheet(QStringLiteral("Form 1"));
        link.PutSheet(QStringLiteral("Form 3"), forms.form3);
        link.SaveAsFormat(temporary, WorkbookFormat::Xlsx);
        link.Close();
    } catch (const SheetError &) {
        // The failure may come before anything was saved; removing a file that does not exist does
        // nothing. The same exception then goes on to the caller.
        QFile::remove(temporary);
        throw;
    }
    // In place at once: a reader finds the forms before or after, never half of them.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw SheetError(Text::tr("The AS9102 forms \"%1\" could not be put in place.").arg(path));
    }
}
