/*
 * Builds a form from the FaiFields() table and reads it back through the same table. Each entry
 * points to a member of FaiRecord, so a text field needs no code of its own; only the kind is
 * treated apart, as a combo box. The constructor and Record() must walk the table in the same
 * order and pass over the same entry, because m_edits does not say which field an edit belongs to.
 */
#include "board/cfirstarticledlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CFirstArticleDlg::CFirstArticleDlg(const FaiRecord &record, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FirstArticleDialog"));
    setWindowTitle(tr("First article"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    for (const FaiField &f : FaiFields()) {
        const QString name = QString::fromLatin1(f.name);
        if (f.field == &FaiRecord::kind) {
            m_ctlKind = new QComboBox(this);
            m_ctlKind->setObjectName(QStringLiteral("FaiKind"));
            m_ctlKind->addItem(tr("not said"), QString());
            m_ctlKind->addItem(tr("Full"), QStringLiteral("full"));
            m_ctlKind->addItem(tr("Partial"), QStringLiteral("partial"));
            // findData gives -1 for a kind not in the list; raised to 0 it shows as "not said",
            // and Record() then returns it empty.
            m_ctlKind->setCurrentIndex(std::max(0, m_ctlKind->findData(record.kind)));
            form->addRow(tr("FAI:"), m_ctlKind);
            continue;
        }
        auto *edit = new QLineEdit(record.*f.field, this);
        // "Part number" is the field FaiPartnumber, "Lot or work order" FaiLotorworkorder, and so on.
        edit->setObjectName(QStringLiteral("Fai") + QString(name).remove(QLatin1Char(' ')));
        form->addRow(QCoreApplication::translate("FaiRecord", f.name) + QLatin1Char(':'), edit);
        m_edits.push_back(edit);
    }
    layout->addLayout(form);
    m_ctlProblem = new QLabel(this);
    m_ctlProblem->setObjectName(QStringLiteral("FaiProblem"));
    m_ctlProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    layout->addWidget(m_ctlProblem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFirstArticleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFirstArticleDlg::reject);
    layout->addWidget(buttons);
}

FaiRecord CFirstArticleDlg::Record() const
{
    FaiRecord record;
    size_t i = 0;
    for (const FaiField &f : FaiFields()) {
        // i counts edits, not fields: with the kind at index 3, the field at index 4 reads
        // m_edits[3].
        if (f.field == &FaiRecord::kind)
            record.kind = m_ctlKind->currentData().toString();
        else
            record.*f.field = m_edits[i++]->text().trimmed();
    }
    return record;
}

void CFirstArticleDlg::accept()
{
    // Checks the trimmed values that a caller would get. Returning without the base call keeps the
    // dialog open with its entries.
    const QString problem = FaiProblem(Record());
    if (!problem.isEmpty()) {
        m_ctlProblem->setText(problem);
        return;
    }
    QDialog::accept();
}
