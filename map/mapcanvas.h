#pragma once

#include <QImage>
#include <QWidget>

// The control the board map is shown in: it shows the retained map image, whatever its size.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MapCanvas(QWidget *parent = nullptr);
    void ShowImage(const QImage *image);
    const QImage *Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage *m_image = nullptr;
};
