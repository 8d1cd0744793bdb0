#pragma once

// Inside the library only: how Qt's events reach the windows' messages.

#include <QObject>
#include <QWidget>

class CWnd;

namespace afx::detail {

// Counts the Qt handlers we are inside of; a window destroyed meanwhile leaves its widget to be
// deleted once control is back in the event loop, since the widget may be the one that is busy.
class QtCallbackScope {
public:
    QtCallbackScope() { ++s_depth; }
    ~QtCallbackScope() { --s_depth; }
    QtCallbackScope(const QtCallbackScope&) = delete;
    QtCallbackScope& operator=(const QtCallbackScope&) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

// The plain window behind a CWnd that has no widget of its own: it paints through WM_PAINT.
class AfxWidget : public QWidget {
public:
    explicit AfxWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window's own clicks, as on the system: they do not go on to the window it lies in.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Turns events of a bound widget into messages of its window.
class WndEventBridge : public QObject {
public:
    explicit WndEventBridge(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The CWnd nearest to w: its own, or that of the closest ancestor that has one.
CWnd* WindowOfWidget(const QWidget* w);

} // namespace afx::detail
