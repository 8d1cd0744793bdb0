#include "controls_support.h"

#include <QApplication>
#include <QTest>

namespace controls_test {

ModalHand::ModalHand(std::function<void(QWidget*)> answer, const char* className)
    : m_answer(std::move(answer))
    , m_className(className)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_answered || !modal || !modal->isVisible() || (m_className && !modal->inherits(m_className)))
            return;
        m_answered = true;
        m_answer(modal);
    });
    m_timer.start(10);
}

ModalHand::~ModalHand() = default;

HostWnd::HostWnd()
{
    const RECT rect{0, 0, 480, 360};
    CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, rect, nullptr, 0);
}

HostWnd::~HostWnd()
{
    DestroyWindow();
}

bool HostWnd::ShowActive()
{
    QWidget* w = GetWidget();
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace controls_test
