#pragma once

#include <QPoint>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Lies over the map's canvas (which stays a disabled control) and takes the mouse there: a
// click, a drag (pan) and the wheel (zoom), in the map image's pixels. It carries the map's
// own controls at its top left (the side shown, Fit, Follow, the legend of the marker colours)
// and a status line at its bottom left.
class MapOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MapOverlay(QWidget *parent = nullptr);

    QComboBox *m_comboSide = nullptr; // "Both", "Top", "Bottom", in that order
    QPushButton *m_btnFit = nullptr;
    QCheckBox *m_checkFollow = nullptr;
    QLabel *m_legend = nullptr;
    QLabel *m_status = nullptr;

    // Shows text in the status line for ms milliseconds.
    void ShowStatus(const QString &text, int ms);

signals:
    void Clicked(QPoint pixel);
    void Dragged(QPoint delta);
    void Wheeled(QPoint pixel, double steps);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    QPoint m_lastAt;
    class QTimer *m_statusTimer = nullptr;
};

// The legend's text: each marker colour beside what it means.
QString MapLegendHtml();
