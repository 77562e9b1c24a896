#include "app/cinspectiondlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <exception>
#include <new>

#include "app/caboutdlg.h"
#include "app/dialogtemplate.h"
#include "app/windowlayout.h"
#include "journal/journal.h"
#include "report/savereport.h"
#include "station/station.h"
#include "map/mapcanvas.h"
#include "map/mapoverlay.h"
#include "meter/metercontroller.h"
#include "res/mainicon.h"
#include "res/resource.h"
#include "res/templates.h"

namespace {
constexpr char kIdProperty[] = "dlgId";
constexpr int SC_CLOSE = 0xF060;

void ShowVerdict(QLineEdit *field, const QString &text)
{
    // The verdict is the field's first word: a secondary value outside its limits follows an NG.
    const QString verdict = text.section(QLatin1Char(' '), 0, 0);
    const bool ok = verdict == QLatin1String("OK"), ng = verdict == QLatin1String("NG");
    // A style sheet set again is parsed again: the field keeps the one it has.
    const auto style = [field](const QString &sheet) {
        if (field->styleSheet() != sheet)
            field->setStyleSheet(sheet);
    };
    if (!ok && !ng) {
        style(QString());
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    field->setAlignment(Qt::AlignCenter);
    style(QStringLiteral("QLineEdit { font-weight: bold; font-size: 18px; color: white; background: %1; "
                         "border: 1px solid %1; padding: 0px; }")
              .arg(QColor(ok ? kVerdictOkBackground : kVerdictNgBackground).name()));
}

int DlgCtrlId(const QWidget *w)
{
    const QVariant id = w ? w->property(kIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : 0;
}

QString ControlName(const ControlTemplate &c, int index)
{
    static const QHash<int, QString> names = {
        {IDC_COMPONENT_LIST, "IDC_COMPONENT_LIST"}, {IDC_MAP_CANVAS, "IDC_MAP_CANVAS"},
        {IDC_OPEN_FILE, "IDC_OPEN_FILE"},           {IDC_LOCATION, "IDC_LOCATION"},
        {IDC_ACT_UNIT, "IDC_ACT_UNIT"},             {IDC_CONNECT_LCR, "IDC_CONNECT_LCR"},
        {IDC_SAVE_DATA, "IDC_SAVE_DATA"},           {IDC_CLEAR_DATA, "IDC_CLEAR_DATA"},
        {IDC_ACT_VALUE, "IDC_ACT_VALUE"},           {IDC_RESULT, "IDC_RESULT"},
        {IDC_MIN, "IDC_MIN"},                       {IDC_MAX, "IDC_MAX"},
        {IDC_UNIT, "IDC_UNIT"},                     {IDC_STD_VALUE, "IDC_STD_VALUE"},
        {IDC_ZOOM, "IDC_ZOOM"},                     {IDC_ORIGIN_SETTING, "IDC_ORIGIN_SETTING"},
    };
    return c.id > 0 ? names.value(c.id) : QStringLiteral("static_%1").arg(index);
}
}

CInspectionDlg::CInspectionDlg(QWidget *parent) : CInspectionDlg(std::make_unique<Station>(), nullptr, parent) {}

CInspectionDlg::CInspectionDlg(Station &station, QWidget *parent) : CInspectionDlg(nullptr, &station, parent) {}

CInspectionDlg::CInspectionDlg(std::unique_ptr<Station> own, Station *given, QWidget *parent)
    : QDialog(parent), m_ownStation(std::move(own)), m_station(given ? given : m_ownStation.get()),
      m_run(&m_station->Run()), m_hIcon(MainIcon()), m_dlgOrigin(this),
      m_table(m_run->m_table), m_nRowCount(m_run->m_nRowCount), m_bFileOpen(m_run->m_bFileOpen),
      m_link(m_run->m_link), m_strFilePath(m_run->m_strFilePath), m_drawing(m_station->Drawing()),
      m_writes(m_run->m_writes), m_bUnsaved(m_run->m_bUnsaved), m_strSavedName(m_run->m_strSavedName),
      m_feedbackSettings(m_station->Feedback()), m_journal(m_run->m_journal)
{
    // The report says what the MES said of a board's validation.
    m_station->Report().SetValidationNote([this](const QString &serial) { return CfxReportNote(serial); });
    // What the run has to tell comes once its record is over, never from inside it.
    connect(m_run, &InspectionRun::Recorded, this, &CInspectionDlg::OnRecorded);
    connect(m_run, &InspectionRun::Problem, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    connect(m_run, &InspectionRun::OfficeRestarted, this, &CInspectionDlg::ShowNotice, Qt::QueuedConnection);
    connect(m_run, &InspectionRun::CellsFailed, this,
            [this](const QString &text) { ErrorBox(text); }, Qt::QueuedConnection);
    connect(m_run, &InspectionRun::Refused, this,
            [this](const Measurement &m, const QString &reason) {
                // Hands-free drops a reading whose row changed: the probe is lifted and touches again.
                // Restored results refused are listed together by the restore; a hands-free reading
                // refused for want of a serial is told all the same.
                if (m.source == Measurement::Source::Restored
                    || (m.source == Measurement::Source::HandsFree && !m_run->SerialMissing()))
                    return;
                ShowNotice(reason);
                // A typed value refused is typed again where it was.
                if (m.source == Measurement::Source::Typed && m_bFileOpen && m.row == m_nCurRow)
                    FocusActValue();
            },
            Qt::QueuedConnection);
    CreateControls();
    CreateBoardControls();
    // The least size fits a 1280 x 800 screen; the window starts at the template's size where the
    // screen has room for it, else as large as the screen takes (its frame and title aside).
    setMinimumSize(kLeastWindowSize);
    if (const QScreen *screen = this->screen())
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(8, 40)).expandedTo(kLeastWindowSize));
    LayOutControls();
    ConnectHandlers();
    OnInitDialog();
    StartResults();
    StartCfx();
}

CInspectionDlg::~CInspectionDlg()
{
    qApp->removeEventFilter(this);
    // Results that were never saved stay open in the journal and are offered next time.
    if (!m_bUnsaved)
        JournalEnded();
    // The meter asks this window for its row no more; the station's workers and the office end
    // with the window that showed them.
    if (m_meter) {
        m_meter->Release();
        m_meter->SetCurrentComponent({});
        m_meter->SetBlocked({});
    }
    m_station->Report().SetValidationNote({});
    m_station->SetRecordGuard({});
    m_station->End();
    // The list's model looks at the run's table, which goes before the dialog's children do.
    m_ctlComponentList->setModel(nullptr);
    delete m_listModel;
    m_listModel = nullptr;
}

void CInspectionDlg::CreateControls()
{
    const DialogTemplate &t = InspectionTemplate();
    ApplyDialogTemplate(*this, t, "IDD_INSPECTION", true);

    m_listModel = new ComponentListModel(m_table, this);
    int index = 0;
    for (const ControlTemplate &c : t.controls) {
        QWidget *w = nullptr;
        const QString text = TemplateText("IDD_INSPECTION", c.text);
        switch (c.kind) {
        case ControlKind::ListView: {
            auto *list = new QTableView(this);
            list->setModel(m_listModel);
            m_ctlComponentList = list;
            w = list;
            break;
        }
        case ControlKind::Edit:
            if (c.id == IDC_MAP_CANVAS) {
                m_ctlMapCanvas = new MapCanvas(this);
                w = m_ctlMapCanvas;
            } else {
                w = new QLineEdit(this);
            }
            break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto *button = new QPushButton(text, this);
            button->setAutoDefault(false);
            button->setDefault(false);
            w = button;
            break;
        }
        case ControlKind::Label:
            w = new QLabel(text, this);
            break;
        case ControlKind::GroupBox:
            w = new QGroupBox(text, this);
            break;
        case ControlKind::Trackbar: {
            auto *slider = new QSlider(Qt::Horizontal, this);
            slider->setTickPosition(QSlider::NoTicks);
            m_ctlZoom = slider;
            w = slider;
            break;
        }
        case ControlKind::Icon:
            w = new QLabel(this);
            break;
        }
        w->setObjectName(ControlName(c, index++));
        if (c.id > 0) {
            w->setProperty(kIdProperty, c.id);
            m_dlgItems.insert(c.id, w);
        }
        w->setGeometry(DialogRectToPixels(c.x, c.y, c.cx, c.cy));
        w->setEnabled(c.enabled);
        // Frames stay behind what they frame, so clicks reach the controls.
        if (c.kind == ControlKind::GroupBox)
            w->lower();
    }
    m_ctlLocation = findChild<QLineEdit *>(QStringLiteral("IDC_LOCATION"));
    m_ctlActUnit = findChild<QLineEdit *>(QStringLiteral("IDC_ACT_UNIT"));
    m_ctlActValue = findChild<QLineEdit *>(QStringLiteral("IDC_ACT_VALUE"));
    m_ctlOpenFile = findChild<QPushButton *>(QStringLiteral("IDC_OPEN_FILE"));
    m_ctlConnectLcr = findChild<QPushButton *>(QStringLiteral("IDC_CONNECT_LCR"));
    m_ctlSaveData = findChild<QPushButton *>(QStringLiteral("IDC_SAVE_DATA"));
    m_ctlClearData = findChild<QPushButton *>(QStringLiteral("IDC_CLEAR_DATA"));
    SetUpMap();
}

void CInspectionDlg::ConnectHandlers()
{
    connect(m_ctlOpenFile, &QPushButton::clicked, this, [this] { RunHandler([this] { OnOpenFile(); }); });
    connect(m_ctlSaveData, &QPushButton::clicked, this, [this] { RunHandler([this] { OnSaveData(); }); });
    connect(m_ctlClearData, &QPushButton::clicked, this, [this] { RunHandler([this] { OnClearData(); }); });
    connect(m_ctlConnectLcr, &QPushButton::clicked, this, [this] { RunHandler([this] { OnConnectLcr(); }); });
    auto *origin = findChild<QPushButton *>(QStringLiteral("IDC_ORIGIN_SETTING"));
    connect(origin, &QPushButton::clicked, this, [this] { RunHandler([this] { OnOriginSetting(); }); });
    connect(m_ctlZoom, &QSlider::valueChanged, this, [this] { RunHandler([this] { OnHScroll(); }); });
    connect(m_ctlZoom, &QSlider::sliderReleased, this, [this] { RunHandler([this] { OnHScroll(); }); });

    // Every event of the dialog and its controls passes eventFilter first: the Enter filter,
    // then the list's key and click notifications.
    qApp->installEventFilter(this);

    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("QuitShortcut"));
    connect(quit, &QShortcut::activated, this, [this] { close(); });

    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { RunHandler([this] { OnSysCommand(IDM_ABOUT); }); });
}

bool CInspectionDlg::OnInitDialog()
{
    m_nZoom = 5;
    m_nRowCount = 1;
    m_nCurRow = 0;
    UpdateData(false);

    const QString about = LoadStringResource(IDS_ABOUT);
    if (!about.isEmpty()) {
        // The title-bar menu belongs to the window manager here; the dialog's own menu
        // (its context menu) carries the same entries.
        m_sysMenu = new QMenu(this);
        m_sysMenu->setObjectName(QStringLiteral("SystemMenu"));
        m_sysMenu->setSeparatorsCollapsible(false);
        m_sysMenu->addAction(tr("关闭(&C)"), this, [this] { OnSysCommand(SC_CLOSE); })->setData(SC_CLOSE);
        m_sysMenu->addSeparator();
        QAction *entry = m_sysMenu->addAction(about, this, [this] { OnSysCommand(IDM_ABOUT); });
        entry->setData(IDM_ABOUT);
    }
    AddReportEntries();
    AddImportEntry();
    SetUpMeter();
    AddBoardEntries();
    AddGageEntry();

    setWindowIcon(m_hIcon);

    m_ctlZoom->setRange(0, 10);
    m_ctlZoom->setTickInterval(10);

    QTableView *list = m_ctlComponentList;
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTabKeyNavigation(false);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < kListColumnCount; ++c)
        list->setColumnWidth(c, ComponentListModel::ColumnWidth(c));

    m_bFileOpen = false;

    m_ctlActUnit->setEnabled(false);
    m_ctlActValue->setEnabled(false);
    m_ctlSaveData->setEnabled(false);
    m_ctlClearData->setEnabled(false);

    // The verdict in large white letters on green (OK) or red (NG).
    auto *result = static_cast<QLineEdit *>(GetDlgItem(IDC_RESULT));
    connect(result, &QLineEdit::textChanged, result, [result](const QString &text) { ShowVerdict(result, text); });
    ShowVerdict(result, result->text());

    m_ctlComponentList->setFocus();
    return true;
}

QWidget *CInspectionDlg::GetDlgItem(int id) const
{
    return m_dlgItems.value(id);
}

void CInspectionDlg::UpdateData(bool saveAndValidate)
{
    struct Binding {
        int id;
        QString CInspectionDlg::*member;
    };
    static const Binding kBindings[] = {
        {IDC_LOCATION, &CInspectionDlg::m_strLocation}, {IDC_ACT_VALUE, &CInspectionDlg::m_strActValue},
        {IDC_UNIT, &CInspectionDlg::m_strUnit},         {IDC_RESULT, &CInspectionDlg::m_strResult},
        {IDC_MAX, &CInspectionDlg::m_strMax},           {IDC_MIN, &CInspectionDlg::m_strMin},
        {IDC_ACT_UNIT, &CInspectionDlg::m_strActUnit},  {IDC_STD_VALUE, &CInspectionDlg::m_strStdValue},
    };
    for (const Binding &b : kBindings) {
        auto *edit = static_cast<QLineEdit *>(GetDlgItem(b.id));
        if (saveAndValidate)
            this->*b.member = edit->text();
        else if (edit->text() != this->*b.member)
            edit->setText(this->*b.member);
    }
    if (saveAndValidate) {
        m_nZoom = m_ctlZoom->value();
    } else {
        const QSignalBlocker quiet(m_ctlZoom);
        m_ctlZoom->setValue(m_nZoom);
    }
}

// The entries of the program's own commands go at the head of the menu, in the order they are
// added, above a separator over Close.
void CInspectionDlg::AddMenuEntry(QAction *entry)
{
    if (!m_sysMenu)
        return;
    const QList<QAction *> actions = m_sysMenu->actions();
    for (int i = 1; i < actions.size(); ++i) {
        if (actions[i]->data() == SC_CLOSE && actions[i - 1]->isSeparator()) {
            m_sysMenu->insertAction(actions[i - 1], entry);
            return;
        }
    }
    QAction *first = actions.value(0);
    m_sysMenu->insertAction(first, entry);
    m_sysMenu->insertSeparator(first);
}

void CInspectionDlg::OnSysCommand(int id)
{
    if ((id & 0xFFF0) == IDM_ABOUT)
        ShowAbout();
    else if ((id & 0xFFF0) == SC_CLOSE)
        close();
}

void CInspectionDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CInspectionDlg::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_sysMenu)
        m_sysMenu->exec(event->globalPos());
}

void CInspectionDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    try {
        OnPaint();
    } catch (const std::exception &) {
        // No message box inside a paint: it is shown as soon as the paint is over.
        QTimer::singleShot(0, this, [this, failure = std::current_exception()] {
            RunHandler([failure] { std::rethrow_exception(failure); });
        });
    }
}

void CInspectionDlg::OnPaint() { DrawBoardMap(); }

void CInspectionDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayOutControls();
}

void CInspectionDlg::LayOutControls()
{
    if (!m_ctlComponentList || !m_ctlMapCanvas || !m_ctlMapOverlay)
        return; // the template's controls are not made yet
    const DialogTemplate &t = InspectionTemplate();
    const QSize base(DialogUnitsToPixels(t.cx), DialogUnitsToPixels(t.cy));
    // Every control keeps the place it had at the template's size; controls added after the
    // template's are taken as placed for that size too.
    const auto baseOf = [](QWidget *w) {
        const QVariant v = w->property("baseGeometry");
        if (v.isValid())
            return v.toRect();
        w->setProperty("baseGeometry", w->geometry());
        return w->geometry();
    };
    const QRect listBase = baseOf(m_ctlComponentList), mapBase = baseOf(m_ctlMapCanvas);
    const QSize extra = size() - base;
    const QSize canvasBefore = m_ctlMapCanvas->size();
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w == m_ctlVerdictBanner || w == m_ctlBoardBanner)
            continue;
        const Anchor anchor = w == m_ctlComponentList                      ? Anchor::List
            : w == m_ctlMapCanvas || w == m_ctlMapOverlay                  ? Anchor::Map
                                                                           : AnchorOf(baseOf(w), listBase, mapBase);
        w->setGeometry(Placed(baseOf(w), anchor, extra));
    }
    if (m_ctlVerdictBanner && m_ctlBoardBanner) {
        const QRect map = Placed(mapBase, Anchor::Map, extra);
        const int verdictWidth = std::max(260, map.width() / 4);
        m_ctlVerdictBanner->setGeometry(map.left(), map.top() + 1, verdictWidth, kBannerHeight - 2);
        m_ctlBoardBanner->setGeometry(map.left() + verdictWidth + 2, map.top() + 1, map.width() - verdictWidth - 2,
                                      kBannerHeight - 2);
        // Over the map's top strip, above its overlay.
        m_ctlVerdictBanner->raise();
        m_ctlBoardBanner->raise();
    }
    // The map is drawn first when the window is first shown (Connect LCR works until then).
    if (m_ctlMapCanvas->size() != canvasBefore && isVisible()) {
        // A fitted map stays fitted to the new size.
        if (m_bMapFitted)
            OnFitMap();
        else
            DrawBoardMap();
    }
}

bool CInspectionDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    if (watched == m_ctlComponentList && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab, Escape and Alt combinations belong to the dialog, not to the list.
        const int k = key->key();
        const bool dialogKey = k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape
            || (key->modifiers() & Qt::AltModifier);
        if (!dialogKey)
            RunHandler([this, k] { OnKeydownComponentList(k); });
        return false; // the list handles the key after the notification
    }
    if (watched == m_ctlComponentList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // After the list has updated its own selection, as a click notification comes.
        RunHandler([this] { OnClickComponentList(); });
    }
    return false;
}

bool CInspectionDlg::PreTranslateMessage(QObject *target, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(target);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enterKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Ctrl+M and the like bring a carriage-return character without the Enter key.
    const bool enterChar = !enterKey && event->type() == QEvent::KeyPress && key->text() == QLatin1String("\r");
    // A scanner's burst and the Enter that ends it: a serial, not a value.
    if (ScanKey(widget, key))
        return true;
    // Y, N and Enter on a row that is looked at: the operator's verdict.
    if (VisualKey(widget, key))
        return true;
    if (!enterKey && !enterChar)
        return false;

    if (m_nEnterCount.Count()) {
        UpdateData(true);
        if (m_ctlBoardSerial && QApplication::focusWidget() == m_ctlBoardSerial) {
            RunHandler([this] { EnterBoardSerial(); });
            return true;
        }
        switch (DlgCtrlId(QApplication::focusWidget())) {
        case IDC_ACT_VALUE:
            RunHandler([this] { EnterActValue(); });
            break;
        case IDC_ACT_UNIT:
            RunHandler([this] { EnterActUnit(); });
            break;
        case IDC_LOCATION:
            RunHandler([this] { LookUpLocation(); });
            break;
        default:
            break;
        }
    }
    return true;
}

void CInspectionDlg::RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const SheetError &e) {
        ErrorBox(e.Description());
    } catch (const std::bad_alloc &) {
        // The table and the workbook keep what was entered; the operator can still save.
        ErrorBox(tr("There is not enough memory to complete this action.\n"
                    "The values entered so far are kept: save them now."));
    } catch (const std::exception &e) {
        ErrorBox(tr("This action could not be completed: %1\n"
                    "The values entered so far are kept: save them now.")
                     .arg(QString::fromLocal8Bit(e.what())));
    }
}

bool CInspectionDlg::BoxOpen() const
{
    // The window itself is modal when it runs its own loop (exec()): only another one is a box.
    const QWidget *modal = QApplication::activeModalWidget();
    return m_nBoxesOpen > 0 || (modal && modal != this);
}

void CInspectionDlg::ShowNotice(const QString &text)
{
    ++m_nBoxesOpen;
    try {
        MessageBox(text);
    } catch (...) {
        --m_nBoxesOpen;
        throw;
    }
    --m_nBoxesOpen;
}

void CInspectionDlg::MessageBox(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

void CInspectionDlg::ErrorBox(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

void CInspectionDlg::InfoBox(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

void CInspectionDlg::reject()
{
    // Escape never closes the window: the close box and Ctrl+Q do, with the unsaved question.
}

void CInspectionDlg::closeEvent(QCloseEvent *event)
{
    if (!SettleUnsaved()) {
        event->ignore();
        return;
    }
    OnClose();
    event->accept();
    QDialog::reject();
}
