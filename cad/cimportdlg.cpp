/*
 * Builds the window that collects the choices for a CAD import and turns them into an
 * ImportOptions value and back. The widgets themselves hold the state; only the consent to replace
 * an existing workbook lives apart, in m_bReplace. A change of the output name withdraws that
 * consent, and the save dialog or the question asked on OK gives it again, so code that sets both
 * must set the name first. The import itself is not run here: the caller fills the window, runs
 * it, and takes the options once it is accepted.
 */
#include "cad/cimportdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Puts an edit and its button into one row widget, since a form row takes a single field. The
// stretch of 1 gives the edit the spare width. The row has no parent yet: its layout takes in both
// children, and the form later takes the row itself into the dialog.
QWidget *WithBrowse(QLineEdit *edit, QPushButton *browse)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}

// Only marked for translation here; BrowsePlacement looks the text up with tr when it runs, as no
// translator need be installed yet when this constant is set up.
const char *const kPlacementFilters = QT_TRANSLATE_NOOP("CImportDlg", "Placement files (*.pos *.csv *.txt *.mnt *.mnb);;All files (*)");
}

CImportDlg::CImportDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportCadDialog"));
    setWindowTitle(tr("Import CAD"));
    m_editPlacement = new QLineEdit(this);
    m_editPlacement->setObjectName(QStringLiteral("ImportPlacement"));
    m_editBom = new QLineEdit(this);
    m_editBom->setObjectName(QStringLiteral("ImportBom"));
    m_editBoard = new QLineEdit(this);
    m_editBoard->setObjectName(QStringLiteral("ImportBoard"));
    m_comboSide = new QComboBox(this);
    m_comboSide->setObjectName(QStringLiteral("ImportSide"));
    // The order of the entries is a contract: Options and SetOptions go by index, 0 for both
    // sides, 1 for top and 2 for bottom.
    m_comboSide->addItem(tr("Both sides"));
    m_comboSide->addItem(tr("Top"));
    m_comboSide->addItem(tr("Bottom"));
    m_comboBottomMirror = new QComboBox(this);
    m_comboBottomMirror->setObjectName(QStringLiteral("ImportBottomMirror"));
    // By index too: 0 is Auto, 1 is Mirrored, 2 is AsIs.
    m_comboBottomMirror->addItem(tr("Found from the file"));
    m_comboBottomMirror->addItem(tr("Given mirrored (negated)"));
    m_comboBottomMirror->addItem(tr("Given as seen from the top"));
    m_editOutput = new QLineEdit(this);
    m_editOutput->setObjectName(QStringLiteral("ImportOutput"));
    m_checkConditions = new QCheckBox(tr("Test condition columns (Function, Frequency, Level, Bias, Secondary)"), this);
    m_checkConditions->setObjectName(QStringLiteral("ImportConditions"));
    m_checkConditions->setChecked(true);
    m_checkVisual = new QCheckBox(tr("Visual checks (polarity, presence, parts not fitted) as rows with a Check column"), this);
    m_checkVisual->setObjectName(QStringLiteral("ImportVisual"));
    m_checkVisual->setChecked(true);

    auto *browsePlacement = new QPushButton(tr("Browse..."), this);
    browsePlacement->setObjectName(QStringLiteral("BrowsePlacement"));
    auto *browseBom = new QPushButton(tr("Browse..."), this);
    browseBom->setObjectName(QStringLiteral("BrowseBom"));
    auto *browseBoard = new QPushButton(tr("Browse..."), this);
    browseBoard->setObjectName(QStringLiteral("BrowseBoard"));
    auto *browseOutput = new QPushButton(tr("Browse..."), this);
    browseOutput->setObjectName(QStringLiteral("BrowseOutput"));

    auto *form = new QFormLayout(this);
    form->addRow(tr("Placement file(s):"), WithBrowse(m_editPlacement, browsePlacement));
    form->addRow(tr("BOM (optional):"), WithBrowse(m_editBom, browseBom));
    form->addRow(tr("Board design (optional):"), WithBrowse(m_editBoard, browseBoard));
    form->addRow(tr("Side:"), m_comboSide);
    form->addRow(tr("Bottom side X:"), m_comboBottomMirror);
    form->addRow(tr("Workbook to write:"), WithBrowse(m_editOutput, browseOutput));
    form->addRow(QString(), m_checkConditions);
    form->addRow(QString(), m_checkVisual);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btnOk = buttons->button(QDialogButtonBox::Ok);
    m_btnOk->setObjectName(QStringLiteral("IDOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
    form->addRow(buttons);

    // accept is the override below, so OK may ask about an existing workbook and leave the window
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CImportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImportDlg::reject);
    connect(browsePlacement, &QPushButton::clicked, this, &CImportDlg::BrowsePlacement);
    connect(browseBom, &QPushButton::clicked, this, &CImportDlg::BrowseBom);
    connect(browseBoard, &QPushButton::clicked, this, &CImportDlg::BrowseBoard);
    connect(browseOutput, &QPushButton::clicked, this, &CImportDlg::BrowseOutput);
    connect(m_editPlacement, &QLineEdit::textChanged, this, &CImportDlg::UpdateOk);
    connect(m_editOutput, &QLineEdit::textChanged, this, [this] {
        m_bReplace = false;  // a name typed anew is asked about again
        UpdateOk();
    });
    resize(560, sizeHint().height());
    // The edits start empty and have sent no signal, so OK has to be disabled by hand once.
    UpdateOk();
}

// Fields with no widget here, such as fai and linkFactory, keep the defaults of ImportOptions.
ImportOptions CImportDlg::Options() const
{
    ImportOptions o;
    // Several placement files (top and bottom) are separated by ';'.
    QStringList placements;
    for (const QString &path : m_editPlacement->text().split(u';'))
        if (!path.trimmed().isEmpty())
            placements << path.trimmed();
    // With "a.mnt; b.mnb" the first is a.mnt and the rest is b.mnb; with nothing named, value(0)
    // gives an empty string and mid(1) an empty list.
    o.placement = placements.value(0);
    o.otherPlacements = placements.mid(1);
    o.bom = m_editBom->text().trimmed();
    o.board = m_editBoard->text().trimmed();
    o.output = m_editOutput->text().trimmed();
    // Index 0 leaves side unset, which stands for both.
    if (m_comboSide->currentIndex() == 1)
        o.side = CadSide::Top;
    else if (m_comboSide->currentIndex() == 2)
        o.side = CadSide::Bottom;
    o.bottomMirror = m_comboBottomMirror->currentIndex() == 1 ? BottomMirror::Mirrored
        : m_comboBottomMirror->currentIndex() == 2                ? BottomMirror::AsIs
                                                                  : BottomMirror::Auto;
    o.force = m_bReplace;
    o.conditions = m_checkConditions->isChecked();
    o.visual = m_checkVisual->isChecked();
    return o;
}

void CImportDlg::SetOptions(const ImportOptions &options)
{
    // Joined with the ';' that Options splits at; the space after it is trimmed off there.
    m_editPlacement->setText((QStringList{options.placement} + options.otherPlacements).join(QStringLiteral("; ")));
    m_editBom->setText(options.bom);
    m_editBoard->setText(options.board);
    m_editOutput->setText(options.output);
    m_comboSide->setCurrentIndex(!options.side ? 0 : *options.side == CadSide::Top ? 1 : 2);
    m_comboBottomMirror->setCurrentIndex(options.bottomMirror == BottomMirror::Mirrored ? 1
                                         : options.bottomMirror == BottomMirror::AsIs ? 2
                                                                                      : 0);
    // Must come after the output is set: that text change clears m_bReplace and would lose a force
    // passed in.
    m_bReplace = options.force;
    m_checkConditions->setChecked(options.conditions);
    m_checkVisual->setChecked(options.visual);
}

// Runs on each change of the two required edits; blanks alone do not count as a name.
void CImportDlg::UpdateOk()
{
    m_btnOk->setEnabled(!m_editPlacement->text().trimmed().isEmpty() && !m_editOutput->text().trimmed().isEmpty());
}

void CImportDlg::accept()
{
    const QString output = m_editOutput->text().trimmed();
    // Asked only for a file that exists and has not been agreed to; No, or closing the box,
    // returns to the open window with the choices kept.
    if (!output.isEmpty() && QFileInfo(output).isFile() && !m_bReplace) {
        const auto answer = QMessageBox::question(this, windowTitle(),
                                                  tr("The workbook \"%1\" exists already. Replace it?").arg(output));
        if (answer != QMessageBox::Yes)
            return;
        // Remembered for Options, which hands it on as force.
        m_bReplace = true;
    }
    QDialog::accept();
}

void CImportDlg::BrowsePlacement()
{
    // One file, or the top's and the bottom's together.
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Placement files"), QString(), tr(kPlacementFilters));
    // Cancel gives an empty list and leaves the edit as it was; a new choice replaces the whole
    // list.
    if (!paths.isEmpty())
        m_editPlacement->setText(paths.join(QStringLiteral("; ")));
}

void CImportDlg::BrowseBom()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("BOM"), m_editBom->text(),
                                                      tr("BOM files (*.csv *.txt *.xml *.tsv);;All files (*)"));
    if (!path.isEmpty())
        m_editBom->setText(path);
}

void CImportDlg::BrowseBoard()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Board design"), m_editBoard->text(),
                                                      tr("Board designs (*.kicad_pcb *.xml *.cvg);;All files (*)"));
    if (!path.isEmpty())
        m_editBoard->setText(path);
}

void CImportDlg::BrowseOutput()
{
    // The static call could take neither an object name nor a default suffix; with the suffix set,
    // "board" typed without one comes back as "board.xlsx".
    QFileDialog dialog(this, tr("Workbook to write"), m_editOutput->text());
    dialog.setObjectName(QStringLiteral("ImportOutputDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("Excel workbook (*.xlsx)"), tr("Excel 97 workbook (*.xls)"), tr("OpenDocument spreadsheet (*.ods)")});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The text goes in first, as its change signal clears m_bReplace; the flag is set afterwards.
    m_editOutput->setText(dialog.selectedFiles().first());
    // The save dialog has asked about replacing an existing file.
    m_bReplace = QFileInfo(m_editOutput->text()).exists();
}
