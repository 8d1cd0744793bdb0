#pragma once

// Acts on a popup menu from inside the loop that shows it, once it is up; a popup it leaves open
// is closed, so that a failing test cannot hang in the menu.

#include <QTimer>

#include <functional>

class QMenu;

namespace testing_support {

class PopupHand {
public:
    explicit PopupHand(std::function<void(QMenu*)> act);
    bool acted() const { return m_acted; }

private:
    void poll();

    std::function<void(QMenu*)> m_act;
    QTimer m_timer;
    int m_waits = 0;
    bool m_acted = false;
};

} // namespace testing_support
