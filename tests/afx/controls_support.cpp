#include "controls_support.h"

#include <QTest>

namespace controls_test {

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

} // namespace controls_test
