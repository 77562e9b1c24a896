/*
 * Delays a call until a window's first expose. WhenFirstShown posts it at once if the window is
 * exposed already, and otherwise leaves an ExposeWatch on the native window that posts it later
 * and then removes itself.
 */
#include "app/whenshown.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace {
class ExposeWatch : public QObject {
public:
    // As a child of the window, the watch goes with it if no expose ever comes.
    ExposeWatch(QWidget *window, std::function<void()> call)
        : QObject(window), m_window(window), m_call(std::move(call))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because the filter is installed on a QWindow only. An expose event also
        // arrives when a window gets hidden, hence isExposed().
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // Removed before the call is moved out, so a second expose cannot post an empty
            // function.
            watched->removeEventFilter(this);
            // Posted, so that the paint this expose brings comes first.
            QTimer::singleShot(0, m_window, [call = std::move(m_call)] { call(); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_call;
};
}

void WhenFirstShown(QWidget *window, std::function<void()> call)
{
    // Before this, windowHandle() may be null.
    window->winId(); // the native window exists from here on
    QWindow *handle = window->windowHandle();
    if (handle->isExposed()) {
        QTimer::singleShot(0, window, std::move(call));
        return;
    }
    handle->installEventFilter(new ExposeWatch(window, std::move(call)));
}
