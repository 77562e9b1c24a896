/*
 * Builds the form that edits a MeterSettings, fills it from one and reads it back into a new one.
 * The widgets are the only copy of the edited values: the constructor creates them all, then
 * SetSettings() fills them, and Settings() collects them again whenever asked. OK and Test both
 * start from Settings() and stop at the first list of problems, which they show in the status
 * label. Test then makes a MeterReader from the values on screen, asks it for one reading and
 * disposes of it once a result or a fault arrives. The dialog writes nothing to the settings
 * itself.
 */
#include "meter/metersettingsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/windowlayout.h"
#include "meter/meterentry.h"
#include "meter/meterreader.h"

namespace {
// Returns the pointer it was given, with its own type, so a widget can be created, named and
// assigned in one expression. For the setting fields the object name is the key that
// metersettings.h gives beside the member, so a new field should follow that.
template <typename W> W *Named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The range also limits what SetSettings() can show: a spin box pulls a value outside it to the
// nearest end.
QSpinBox *Spin(const char *name, int min, int max)
{
    auto *s = Named(new QSpinBox, name);
    s->setRange(min, max);
    return s;
}

// Each pair is the value stored as item data, then the label shown for it, since the control
// characters themselves would be invisible in the list.
const char *const kTerminators[][2] = {{"\n", "LF (\\n)"}, {"\r\n", "CR LF (\\r\\n)"}, {"\r", "CR (\\r)"}};
}  // namespace

// The widget members have no value until they are assigned here, so SetSettings() may run only
// after the last of them exists.
MeterSettingsDlg::MeterSettingsDlg(const MeterSettings &settings, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MeterSettingsDlg"));
    setWindowTitle(tr("Meter settings"));
    auto *form = new QFormLayout;

    m_protocol = Named(new QComboBox, "protocol");
    // The second argument is the settings value and travels as item data, so the translated label
    // can change freely without touching what is stored.
    m_protocol->addItem(tr("SCPI, polled line (bench LCR meters)"), QStringLiteral("scpi"));
    m_protocol->addItem(tr("ES51919, 17-byte stream (handheld LCR meters)"), QStringLiteral("es51919"));
    m_protocol->addItem(tr("FS9721, 14-byte stream (handheld multimeters)"), QStringLiteral("fs9721"));
    m_protocol->addItem(tr("ES51922, 14-byte stream (handheld multimeters)"), QStringLiteral("es51922"));
    form->addRow(tr("Protocol"), m_protocol);

    // Pseudo-terminals and by-id links are not listed: the name can be typed.
    m_port = Named(new QComboBox, "port");
    m_port->setEditable(true);
    // systemLocation() gives the full device path, such as /dev/ttyS0, the same form as the
    // default port.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        m_port->addItem(info.systemLocation());
    form->addRow(tr("Port"), m_port);
    // Only a notice: Settings() still returns what the port field holds. A variable that is set
    // but empty counts as not set.
    if (!qEnvironmentVariableIsEmpty("KETRIN_METER_PORT"))
        form->addRow(QString(), Named(new QLabel(tr("KETRIN_METER_PORT is set and overrides the port: %1")
                                                     .arg(qEnvironmentVariable("KETRIN_METER_PORT"))),
                                      "portOverride"));

    m_baud = Named(new QComboBox, "baud");
    // Editable so that a rate outside the list can be typed; Settings() therefore has to parse the
    // text.
    m_baud->setEditable(true);
    for (int rate : {1200, 2400, 4800, 9600, 19200, 19230, 38400, 57600, 115200})
        m_baud->addItem(QString::number(rate));
    form->addRow(tr("Baud"), m_baud);
    m_dataBits = Named(new QComboBox, "data_bits");
    m_dataBits->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    form->addRow(tr("Data bits"), m_dataBits);
    m_parity = Named(new QComboBox, "parity");
    // Left untranslated because the item text itself is the settings value.
    m_parity->addItems({QStringLiteral("none"), QStringLiteral("even"), QStringLiteral("odd"), QStringLiteral("space"),
                        QStringLiteral("mark")});
    form->addRow(tr("Parity"), m_parity);
    m_stopBits = Named(new QComboBox, "stop_bits");
    m_stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    form->addRow(tr("Stop bits"), m_stopBits);

    m_setup = Named(new QLineEdit, "setup");
    form->addRow(tr("Set-up commands (; between)"), m_setup);
    m_query = Named(new QLineEdit, "query");
    form->addRow(tr("Query"), m_query);
    m_terminator = Named(new QComboBox, "terminator");
    for (const auto &t : kTerminators)
        m_terminator->addItem(QString::fromLatin1(t[1]), QString::fromLatin1(t[0]));
    form->addRow(tr("Terminator"), m_terminator);
    m_valueField = Spin("value_field", 0, 99);
    form->addRow(tr("Value field (from 0)"), m_valueField);
    m_statusField = Spin("status_field", -1, 99);
    // The special text replaces the minimum, so -1 is shown as "none" while value() still returns
    // -1.
    m_statusField->setSpecialValueText(tr("none"));
    form->addRow(tr("Status field"), m_statusField);
    m_okStatus = Named(new QLineEdit, "ok_status");
    form->addRow(tr("OK statuses (comma list)"), m_okStatus);
    m_timeoutMs = Spin("timeout_ms", 1, 600000);
    m_timeoutMs->setSuffix(QStringLiteral(" ms"));
    form->addRow(tr("Timeout"), m_timeoutMs);
    m_functionR = Named(new QLineEdit, "function_r");
    form->addRow(tr("Resistance function command"), m_functionR);
    m_functionC = Named(new QLineEdit, "function_c");
    form->addRow(tr("Capacitance function command"), m_functionC);
    m_functionL = Named(new QLineEdit, "function_l");
    form->addRow(tr("Inductance function command"), m_functionL);

    m_secondaryField = Spin("secondary_field", -1, 99);
    m_secondaryField->setSpecialValueText(tr("none"));
    form->addRow(tr("Secondary value field"), m_secondaryField);
    m_model = Named(new QComboBox, "model");
    for (const QString &model : MeterModelNames())
        m_model->addItem(model, model);
    form->addRow(tr("Meter model (test conditions)"), m_model);
    // Each entry holds the address of a member pointer, so the loop below can create the widget
    // and store it in that member. QT_TR_NOOP only marks the label for translation; tr() looks it
    // up in the loop.
    const struct {
        QLineEdit **edit;
        const char *name;
        const char *label;
    } templates[] = {
        {&m_functionCmd, "function_cmd", QT_TR_NOOP("Function command ({} is the value)")},
        {&m_frequencyCmd, "frequency_cmd", QT_TR_NOOP("Frequency command")},
        {&m_levelCmd, "level_cmd", QT_TR_NOOP("Level command")},
        {&m_biasCmd, "bias_cmd", QT_TR_NOOP("Bias command")},
        {&m_triggerCmd, "trigger_cmd", QT_TR_NOOP("Trigger command")},
    };
    // The placeholder is visible only while a field is empty, which is exactly when the model's
    // own template applies.
    for (const auto &t : templates) {
        *t.edit = Named(new QLineEdit, t.name);
        (*t.edit)->setPlaceholderText(tr("the model's"));
        form->addRow(tr(t.label), *t.edit);
    }
    m_settleMs = Spin("settle_ms", 0, 600000);
    m_settleMs->setSuffix(QStringLiteral(" ms"));
    form->addRow(tr("Wait after a change of conditions"), m_settleMs);

    m_auto = Named(new QCheckBox(tr("Take settled readings hands-free")), "auto");
    form->addRow(QString(), m_auto);
    m_settleCount = Spin("settle_count", 1, 100);
    form->addRow(tr("Readings that must agree"), m_settleCount);
    m_settleTolerance = Named(new QDoubleSpinBox, "settle_tolerance");
    // With the default two decimals a tolerance of 0.002 would be rounded to 0.00. Being relative,
    // 0.002 allows a difference of 2 ohm at 1000 ohm.
    m_settleTolerance->setDecimals(5);
    m_settleTolerance->setRange(0, 0.99999);
    m_settleTolerance->setSingleStep(0.001);
    form->addRow(tr("Agreement (relative)"), m_settleTolerance);
    m_pollMs = Spin("poll_ms", 1, 600000);
    m_pollMs->setSuffix(QStringLiteral(" ms"));
    form->addRow(tr("Poll interval"), m_pollMs);

    m_status = Named(new QLabel, "status");
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // ActionRole triggers neither accepted nor rejected, so the dialog stays open after a click.
    m_test = Named(buttons->addButton(tr("Test"), QDialogButtonBox::ActionRole), "test");
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MeterSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MeterSettingsDlg::reject);
    connect(m_test, &QPushButton::clicked, this, &MeterSettingsDlg::Test);

    // The fields scroll: the dialog fits a 1280 x 800 screen with its buttons in sight.
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("fields"));
    // Installing the layout makes the form's widgets children of the container, and the size hints
    // used below depend on it.
    fields->setLayout(form);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldsScroll"));
    scroll->setWidget(fields);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, anything too wide would be out of reach, so the minimum width covers
    // the fields plus the vertical bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(fields->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    // At most 240 pixels are demanded, so the dialog can still be made small when the form is
    // long.
    scroll->setMinimumHeight(std::min(fields->sizeHint().height(), 240));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    SetSettings(settings);
    // Asks for enough height to show every field, then boundedTo() cuts width and height
    // separately; what no longer fits is reached by scrolling.
    resize(QSize(sizeHint().width(), fields->sizeHint().height() + buttons->sizeHint().height() + 80)
               .boundedTo(QSize(1240, kMaxDialogHeight)));
}

// Defined here because the header only forward-declares MeterReader, and unique_ptr needs the
// complete type to delete it.
MeterSettingsDlg::~MeterSettingsDlg() = default;

void MeterSettingsDlg::SetSettings(const MeterSettings &s)
{
    // findData() returns -1 for an unknown value, and qMax turns that into 0, the first entry, so
    // that a protocol is selected in any case.
    m_protocol->setCurrentIndex(qMax(0, m_protocol->findData(s.protocol)));
    m_port->setCurrentText(s.port);
    m_baud->setCurrentText(QString::number(s.baud));
    // On a list that is not editable, a text without a matching item leaves the selection as it
    // was.
    m_dataBits->setCurrentText(QString::number(s.dataBits));
    m_parity->setCurrentText(s.parity);
    m_stopBits->setCurrentText(QString::number(s.stopBits));
    m_setup->setText(s.setup);
    m_query->setText(s.query);
    m_terminator->setCurrentIndex(qMax(0, m_terminator->findData(s.terminator)));
    m_valueField->setValue(s.valueField);
    m_statusField->setValue(s.statusField);
    m_okStatus->setText(s.okStatus);
    m_timeoutMs->setValue(s.timeoutMs);
    m_functionR->setText(s.functionR);
    m_functionC->setText(s.functionC);
    m_functionL->setText(s.functionL);
    m_auto->setChecked(s.autoAccept);
    m_settleCount->setValue(s.settleCount);
    m_settleTolerance->setValue(s.settleTolerance);
    m_pollMs->setValue(s.pollMs);
    m_secondaryField->setValue(s.secondaryField);
    m_model->setCurrentIndex(qMax(0, m_model->findData(s.model)));
    m_functionCmd->setText(s.functionCmd);
    m_frequencyCmd->setText(s.frequencyCmd);
    m_levelCmd->setText(s.levelCmd);
    m_biasCmd->setText(s.biasCmd);
    m_triggerCmd->setText(s.triggerCmd);
    m_settleMs->setValue(s.settleMs);
}

// Checks nothing beyond the baud conversion; callers must run Problems() on the result before
// relying on it.
MeterSettings MeterSettingsDlg::Settings() const
{
    MeterSettings s;
    s.protocol = m_protocol->currentData().toString();
    s.port = m_port->currentText().trimmed();
    bool ok = false;
    // " 9600 " gives 9600, while "9k6" fails to convert and ends as 0.
    s.baud = m_baud->currentText().trimmed().toInt(&ok);
    if (!ok)
        s.baud = 0;  // refused by Problems()
    s.dataBits = m_dataBits->currentText().toInt();
    s.parity = m_parity->currentText();
    s.stopBits = m_stopBits->currentText().toInt();
    s.setup = m_setup->text();
    s.query = m_query->text().trimmed();
    // Taken from the item data, as the visible text is only a description of the characters.
    s.terminator = m_terminator->currentData().toString();
    s.valueField = m_valueField->value();
    s.statusField = m_statusField->value();
    s.okStatus = m_okStatus->text().trimmed();
    s.timeoutMs = m_timeoutMs->value();
    s.functionR = m_functionR->text().trimmed();
    s.functionC = m_functionC->text().trimmed();
    s.functionL = m_functionL->text().trimmed();
    s.autoAccept = m_auto->isChecked();
    s.settleCount = m_settleCount->value();
    s.settleTolerance = m_settleTolerance->value();
    s.pollMs = m_pollMs->value();
    s.secondaryField = m_secondaryField->value();
    s.model = m_model->currentData().toString();
    s.functionCmd = m_functionCmd->text().trimmed();
    s.frequencyCmd = m_frequencyCmd->text().trimmed();
    s.levelCmd = m_levelCmd->text().trimmed();
    s.biasCmd = m_biasCmd->text().trimmed();
    s.triggerCmd = m_triggerCmd->text().trimmed();
    s.settleMs = m_settleMs->value();
    return s;
}

QString MeterSettingsDlg::Status() const { return m_status->text(); }

void MeterSettingsDlg::ShowStatus(const QString &text) { m_status->setText(text); }

// While any value is refused the dialog stays open with the reasons shown, so a caller that sees
// it accepted can take Settings() as allowed.
void MeterSettingsDlg::accept()
{
    const QStringList problems = Settings().Problems();
    if (!problems.isEmpty()) {
        ShowStatus(tr("Not stored: %1.").arg(problems.join(QStringLiteral("; "))));
        return;
    }
    // Destroys the reader of a test still under way, which also cuts its connections, so no late
    // result reaches the closed dialog.
    m_tester.reset();
    QDialog::accept();
}

// Uses the values as typed, before they are accepted. The result arrives through a signal, and the
// button stays disabled until then so that a click cannot start a second test.
void MeterSettingsDlg::Test()
{
    const MeterSettings s = Settings();
    const QStringList problems = s.Problems();
    if (!problems.isEmpty()) {
        ShowStatus(tr("Cannot test: %1.").arg(problems.join(QStringLiteral("; "))));
        return;
    }
    m_tester = MeterReader::Create(s);
    ShowStatus(tr("Reading the meter on %1...").arg(m_tester->PortName()));
    m_test->setEnabled(false);
    // Shared by both outcomes and copied into each connected lambda, because it has to outlive
    // this function. release() empties m_tester at once, so a further signal from the same reader
    // finds nothing to delete, while deleteLater() postpones the deletion until control is back in
    // the event loop.
    const auto done = [this](const QString &text) {
        ShowStatus(text);
        m_test->setEnabled(true);
        // Closed later: this runs inside the reader's own signal.
        if (m_tester)
            m_tester.release()->deleteLater();
    };
    connect(m_tester.get(), &MeterReader::reading, this,
            [done](const MeterReading &r) { done(tr("Reading: %1").arg(DescribeReading(r))); });
    // The kind of fault makes no difference here; only its message is shown.
    connect(m_tester.get(), &MeterReader::failed, this,
            [done](MeterReader::Fault, const QString &message) { done(message); });
    // Comes last, so that the connections and the "Reading" text are in place even if an answer is
    // signalled before the call returns.
    m_tester->Request();
}
