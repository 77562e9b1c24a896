#pragma once

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/entercounter.h"
#include "board/boardsettings.h"
#include "board/boardtracker.h"
#include "board/scandetector.h"
#include "board/signing.h"
#include "cad/importcommand.h"
#include "cfx/cfxstation.h"
#include "feedback/feedbacksettings.h"
#include "feedback/verdictsound.h"
#include "map/boardmap.h"
#include "map/corigindlg.h"
#include "run/inspectionrun.h"
#include "sheet/spreadsheetlink.h"
#include "table/componentlistmodel.h"
#include "table/componenttable.h"
#include "visual/checkkind.h"
#include "visual/parthint.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QTableView;
class MapCanvas;
class MapOverlay;
class MeterController;
struct MeterSettings;
class ResultsReplication;
class CfxPublisher;
class CfxRunFeed;
class Station;
class Journal;
class CVisualPanel;
struct JournalOffer;

// The main dialog: owns every piece of state of the run and has a handler for each event.
// Its methods live in the folder of the subsystem they belong to.
class CInspectionDlg : public QDialog {
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<SpreadsheetLink>()>;

    // A window over a station of its own, or over the one it is handed (which outlives it).
    explicit CInspectionDlg(QWidget *parent = nullptr);
    explicit CInspectionDlg(Station &station, QWidget *parent = nullptr);
    ~CInspectionDlg() override;

    // Answers to the operator's questions about unsaved results.
    enum class SaveAnswer { Save, Discard, Cancel };
    // Answers to the offer of results a run that died had not saved; Later when the box was
    // closed without a choice (offered again next time).
    enum class RestoreAnswer { Restore, Discard, Later };

    // --- start-up and shell (app/)
    bool OnInitDialog();
    void OnSysCommand(int id);
    void OnPaint();
    QWidget *GetDlgItem(int id) const;
    void UpdateData(bool saveAndValidate);
    bool PreTranslateMessage(QObject *target, QEvent *event);

    // --- component table (table/)
    void ShowRow();
    void SelectListRow();
    void FocusActValue();
    // The current row in the fields, selected in the list, the value field focused, the map
    // following it.
    void ShowCurrentRow();
    void EmptyRows();
    void OnClickComponentList();
    void OnKeydownComponentList(int key);
    void LookUpLocation();

    // --- spreadsheet (sheet/)
    void OnOpenFile();
    void OpenWorkbook(const QString &path); // as Open File does, with the path already chosen
    void OnSaveData();
    void OnClearData();
    void OnClose();

    // --- CAD import (cad/)
    void OnImportCad();
    void AddImportEntry();
    void AddMenuEntry(QAction *entry);

    // --- judgement (judge/)
    void EnterActUnit();
    void EnterActValue();
    // The one slot that shows a recorded verdict: list, result field, selection, title, tone.
    void OnRecorded(const RecordedResult &result);

    // --- board map (map/)
    void DrawBoardMap();
    void OnHScroll();
    void OnOriginSetting();
    void SetUpMap();
    void OnMapSide(); // F6: Both, Top, Bottom in turn
    void SetMapSide(DrawingSide side);
    void OnFitMap(); // F7
    void OnMapClicked(QPoint pixel);
    void OnMapDragged(QPoint delta);
    void OnMapWheeled(QPoint pixel, double steps);
    // The open workbook's board drawing, from its drawing sheet when it has one.
    void LoadBoardDrawing();
    void ForgetBoardDrawing();
    MapView CurrentMapView(QSize mapSize) const;
    QSize VisibleMapSize() const;
    MarkerLayout CurrentMapLayout() const;
    // Tells something in the window's status line for a few seconds.
    void ShowStatus(const QString &text);

    // --- journal (journal/)
    void JournalLoaded();
    void JournalEnded();

    // --- meter (meter/)
    void OnConnectLcr();
    void OnReadMeter();
    void OnMeterSettings();
    void OnCorrection();
    void SetUpMeter();
    void MeterWorkbookOpened(bool open);
    // Hands-free: the next row becomes current, as Down would make it.
    void AdvanceRow();

    // --- CFX messages (cfx/)
    void StartCfx();
    // The run's feed has its board feed and station once the publisher has settings with a broker.
    bool CfxReady();
    void CfxWatch();
    void CfxSetFault(const char *code, bool active, const QString &description = QString());
    // False when the MES refuses the serial, or is silent and the settings refuse then.
    bool CfxValidateBoard(const QString &serial);
    void CfxCorrected(double frequency, qint64 at);
    void CfxMeterHealth(bool answering, int fault, const QString &why);
    // The report's line on the MES for the board's serial; empty when it was validated or not asked.
    QString CfxReportNote(const QString &serial) const;
    QString CfxTitleSuffix() const;

    // --- results server (journal/)
    QString JournalFilePath() const;
    void StartResults();
    QString ServerTitleSuffix() const;
    void UpdateServerTitle();
    void OnServerStatus();

    // --- boards (board/)
    void CreateBoardControls();
    void AddBoardEntries(); // Board... and Sign off... in the dialog's menu
    void OnBoard();     // Board...: the field takes the focus, to type a serial by hand
    void OnNextBoard();
    void OnSignOff();
    void OnFirstArticle();
    // A serial from the scanner or typed into the Board field: the board it names begins.
    void TakeSerial(const QString &serial);
    void EnterBoardSerial();
    void BoardLoaded();
    void BoardClosed();
    void EmptyBoardValues();
    // Next board and Save Data on an incomplete board ask first; false: the operator goes on
    // measuring (the first component not measured becomes current).
    bool ConfirmIncomplete();
    // The banner over the map: the last verdict and the board's result, or a reading the meter
    // could not give.
    void UpdateBanner();
    void ShowMeterFailure(const QString &text);
    // The board's result as it stands: pass, fail, incomplete; empty while nothing is measured.
    QString LiveBoardResult() const;
    BoardTracker &Boards() { return *m_boards; }

    // --- gage studies (gage/)
    void AddGageEntry();  // Gage study... in the dialog's menu
    void OnGageStudy();

    // --- progress and verdict tones (feedback/), reports (report/)
    void UpdateTitle();
    void AnnounceVerdict(const QString &verdict);
    void OnReport();
    void OnSaveMapImage();
    void UpdateReportEntry(); // Report... is enabled while a workbook is open

    // --- seams: what the operator is shown or asked
    virtual void MessageBox(const QString &text);   // OK button, exclamation icon
    virtual void ErrorBox(const QString &text);     // the stop icon, for failed spreadsheet calls
    virtual void InfoBox(const QString &text);      // the information icon, for a status asked for
    virtual QString AskOpenFileName();              // empty when cancelled
    static QStringList OpenFileFilters();           // the file dialog's name filters
    virtual SaveAnswer AskSaveChanges();
    virtual void ShowAbout();
    virtual int RunOriginDialog();
    // The placement file, BOM, side and workbook to import; false when cancelled.
    virtual bool AskImportCad(ImportOptions &options);
    virtual void ShowImportSummary(const QString &shortText, const QString &details);
    virtual bool EditMeterSettings(MeterSettings &settings);  // true: OK, settings changed
    virtual QString AskSaveFileName(const QString &caption, const QString &suggested,
                                    const QString &filter); // empty when cancelled
    virtual void PlayVerdictTone(VerdictTone tone);
    virtual RestoreAnswer AskRestore(const QString &text);
    virtual QString AskOperator();                   // empty when cancelled
    virtual bool AskMeasureAgain(const QString &text); // Yes (the default) / No
    // "Save as incomplete" (true) or "Go on measuring" (false, the default).
    virtual bool AskSaveIncomplete(const QString &text);
    // A new serial while the board has unsaved values: Save (the default), Cancel to keep
    // measuring it, or Discard, a choice of its own that Return and the arrow keys never reach.
    virtual SaveAnswer AskSwitchBoard(const QString &text);
    // What the first article is of, edited ("First article..."); false when cancelled.
    virtual bool AskFirstArticle(FaiRecord &record);
    // A signature for the board saved last, its account checked (the sign-off dialog); false when
    // cancelled. The table holds the board's values as they were saved.
    virtual bool AskSignOff(const Board &board, const ComponentTable &table, int items, Signature &given);
    // One step of the open/short correction: the operator readies the probe and confirms (true)
    // or stops the correction (false).
    virtual bool AskCorrectionStep(const QString &text);
    // The reason of a visual NG, chosen from the check's short list ("other" asks for the
    // words); false when the operator gave none (nothing is recorded then).
    virtual bool ChooseReason(VisualCheck check, QString *reason);

    void SetLinkFactory(LinkFactory factory) { m_run->SetLinkFactory(std::move(factory)); }
    // Where the journal lives (the data folder unless told); an empty folder: no journal.
    void SetJournalFolder(const QString &folder);

    // Runs a handler; a failed spreadsheet call, or any other standard exception (out of
    // memory included), ends it with the error box, and what it did before stays done.
    void RunHandler(const std::function<void()> &handler);

    // The station the window shows (its own when it was handed none), and the station's run of
    // the open workbook: table, link, cells, save state, journal session.
    std::unique_ptr<Station> m_ownStation;
    Station *m_station = nullptr;
    InspectionRun *m_run = nullptr;

    // A box is being shown (hands-free takes nothing meanwhile).
    bool BoxOpen() const;
    // Shows a message that the run or the meter sent, once the work that sent it is over.
    void ShowNotice(const QString &text);

    // --- state, as the rest of the program and the tests see it
    // The template's controls by their id, as they are made.
    QHash<int, QWidget *> m_dlgItems;
    QSlider *m_ctlZoom = nullptr;
    QLineEdit *m_ctlLocation = nullptr;
    QPushButton *m_ctlClearData = nullptr;
    QPushButton *m_ctlConnectLcr = nullptr;
    QPushButton *m_ctlOpenFile = nullptr;
    QPushButton *m_ctlSaveData = nullptr;
    QLineEdit *m_ctlActUnit = nullptr;
    QLineEdit *m_ctlActValue = nullptr;
    QTableView *m_ctlComponentList = nullptr;
    MapCanvas *m_ctlMapCanvas = nullptr;
    QLineEdit *m_ctlBoardSerial = nullptr;
    QPushButton *m_ctlNextBoard = nullptr;
    QLabel *m_ctlVerdictBanner = nullptr;
    QLabel *m_ctlBoardBanner = nullptr;
    // The last verdict recorded and its component, for the banner; an F5 reading that failed.
    QString m_strBannerVerdict;
    QString m_strMeterFailure;
    // The map was fitted (F7, a drawing opened fitted) and not moved since: it refits on resize.
    bool m_bMapFitted = false;

    QString m_strLocation;
    QString m_strActValue;
    QString m_strUnit;
    QString m_strResult;
    QString m_strMax;
    QString m_strMin;
    QString m_strActUnit;
    QString m_strStdValue;
    int m_nZoom = 0;
    QIcon m_hIcon;
    int m_nCurRow = 0;
    COriginDlg m_dlgOrigin;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    ComponentTable &m_table;  // the run's
    int &m_nRowCount;
    EnterCounter m_nEnterCount;
    bool &m_bFileOpen;
    std::unique_ptr<SpreadsheetLink> &m_link;
    QString &m_strFilePath;

    QMenu *m_sysMenu = nullptr;
    QAction *m_actReport = nullptr;
    ComponentListModel *m_listModel = nullptr;
    BoardMapPainter m_mapPainter;
    int m_nMapDrawings = 0;
    // The board drawing of the open workbook, and where the map shows the board: the trackbar's
    // zoom and the origin's offsets until the operator zooms, pans or fits it, or the map
    // follows the current row.
    MapOverlay *m_ctlMapOverlay = nullptr;
    BoardDrawing &m_drawing; // the station's
    MapView m_mapView;
    bool m_bMapViewMoved = false;
    DrawingSide m_mapSide = DrawingSide::Both;
    double m_fMirrorAt = 0;
    int m_nFollowedRow = -1;
    QString m_strDrawingProblem;
    // The run's cell writes since the load (see InspectionRun) and whether any came after the
    // last save.
    using CellWrite = InspectionRun::CellWrite;
    std::vector<CellWrite> &m_writes;
    bool &m_bUnsaved;
    MeterController *m_meter = nullptr;
    ResultsReplication *m_replication = nullptr;
    // The CFX publisher, and what CFX hears of the run: the boards' work messages, the station's
    // state and faults.
    CfxPublisher *m_cfx = nullptr;
    CfxRunFeed *m_cfxRun = nullptr;
    qint64 m_cfxResultsSince = 0;
    // Serials started without the MES's answer (cfx/validate_when_silent allow), and why.
    QHash<QString, QString> m_cfxUnvalidated;
    QString &m_strSavedName; // the last saved copy of the open workbook
    FeedbackSettings &m_feedbackSettings; // the station's
    VerdictSound m_verdictSound;
    // The journal of every Enter (the run's), made at the first load; the operator's Discard at
    // the last unsaved-results question; boxes being shown.
    std::unique_ptr<Journal> &m_journal;
    bool m_bDiscardAnswered = false;
    int m_nBoxesOpen = 0;

    // Boards: the settings, the run's boards, the scanner's detector over every key of the
    // window with the field a burst began in and the text it held then.
    BoardSettings m_boardSettings;
    // Who may sign, and the wait after wrong passwords: kept from one sign-off to the next.
    std::unique_ptr<SignatureAuthority> m_signing;
    BoardTracker *m_boards = nullptr;
    std::unique_ptr<ScanDetector> m_scan;
    QPointer<QLineEdit> m_scanField;
    QString m_scanFieldText;
    QElapsedTimer m_keyClock;
    bool m_bSwallowEnterRelease = false;
    bool m_bOperatorAsked = false;
    // Visual checks: the pane with the part's drawing and the camera's picture, the camera lined
    // up with the board, the first accepted crop of each part in the lot.
    CVisualPanel *m_visualPanel = nullptr;
    QString m_strCameraProblem;
    CameraAlignment m_cameraAlignment;
    QHash<QString, QImage> m_lotCrops;
    QList<int> m_alignRows;
    QList<QPointF> m_alignClicks;

private:
    CInspectionDlg(std::unique_ptr<Station> own, Station *given, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void CreateControls();
    // The controls placed for the window's size: the list and the map take the extra room.
    void LayOutControls();
    void ConnectHandlers();
    void EndLink();
    bool SettleUnsaved();
    void SaveData();
    void EnableWorkbookControls(bool open);
    void AddReportEntries();
    bool ScanKey(QWidget *target, QKeyEvent *key);
    void Restore(const std::vector<const JournalOffer *> &offers);
    void OpenWorkbookFrom(const std::function<QString()> &choosePath);
    // Visual checks (visual/).
    static QString ReasonCaption(VisualReason reason);
    static QString CheckCaption(const CheckKind &kind);
    void ShowVisualRow();
    bool VisualKey(QWidget *target, QKeyEvent *key);
    void EnterLook(bool ok);
    QPointF RowPosition(int row) const;
    QString VisualHint(const QImage &frame) const;
    void OnAlignCamera();
    void OnCameraClicked(QPointF pixel);
};
