#pragma once

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "visual/camerapipeline.h"

class QLabel;
class QPushButton;

// The visual check's pane: the part's reference drawing beside the camera's live picture, what
// the row is checked for and the keys that judge it, and the comparison's hint. It lies over the
// map's upper right corner and never takes the keyboard: the keys stay with the main window.
class CVisualPanel : public QWidget {
    Q_OBJECT
public:
    explicit CVisualPanel(QWidget *parent = nullptr);
    ~CVisualPanel() override;

    // Starts the camera; false with the pipeline's error (no camera then: the pane still shows
    // the drawing and the verdict keys still work).
    bool StartCamera(const QString &pipeline, QString *error);
    bool HasCamera() const { return m_camera.IsRunning(); }
    // The frame on screen now; null without a camera or before its first frame.
    QImage Frame() const { return m_frame; }
    int FrameCount() const { return m_frames; }

    // The row shown: its location, what it is checked for (empty: a value row, the pane shows its
    // picture only), its reference drawing (null: none).
    void ShowPart(const QString &location, const QString &checkText, const QImage &drawing);
    // Computes the hint for each new frame ("reversed?" ...; empty: none).
    void SetHintSource(std::function<QString(const QImage &)> hint) { m_hintFor = std::move(hint); }
    // Alignment: asks the operator to click the named part in the picture; Clicked follows with
    // the frame's pixel.
    void AskClick(const QString &prompt);

signals:
    void Clicked(QPointF pixel);
    void AlignRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tick();

    CameraPipeline m_camera;
    QTimer m_timer;
    QImage m_frame;
    int m_frames = 0;
    bool m_bClicking = false;
    std::function<QString(const QImage &)> m_hintFor;
    QLabel *m_ctlDrawing = nullptr;
    QLabel *m_ctlPicture = nullptr;
    QLabel *m_ctlCheck = nullptr;
    QLabel *m_ctlHint = nullptr;
    QPushButton *m_btnAlign = nullptr;
};
