#include "PopupHand.h"

#include <QApplication>
#include <QMenu>

namespace testing_support {

PopupHand::PopupHand(std::function<void(QMenu*)> act)
    : m_act(std::move(act))
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

// Up to 3 s for the popup to come.
void PopupHand::poll()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
        if (++m_waits > 300)
            m_timer.stop();
        return;
    }
    m_timer.stop();
    m_acted = true;
    m_act(menu);
    if (QWidget* still = QApplication::activePopupWidget())
        still->close();
}

} // namespace testing_support
