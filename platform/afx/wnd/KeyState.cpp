#include "afx/wnd/KeyState.h"
#include "win/WinUser.h"

#include <QGuiApplication>

#ifdef PELLOMARCH_HAVE_XKB
#include <X11/XKBlib.h>
#undef Bool
#undef None
#endif

namespace {

// Lock keys follow the X server's keyboard indicators; other platforms report them off.
bool lockOn(int vk)
{
#ifdef PELLOMARCH_HAVE_XKB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    const char* name = vk == VK_CAPITAL ? "Caps Lock" : vk == VK_NUMLOCK ? "Num Lock" : "Scroll Lock";
    const Atom atom = XInternAtom(display, name, 1);
    if (atom == 0)
        return false;
    int on = 0;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != 0;
#else
    (void)vk;
    return false;
#endif
}

} // namespace

short GetKeyState(int nVirtKey)
{
    if (nVirtKey == static_cast<int>(VK_CAPITAL) || nVirtKey == static_cast<int>(VK_NUMLOCK)
        || nVirtKey == static_cast<int>(VK_SCROLL))
        return lockOn(nVirtKey) ? 1 : 0;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    if (nVirtKey == static_cast<int>(VK_SHIFT))
        down = m & Qt::ShiftModifier;
    else if (nVirtKey == static_cast<int>(VK_CONTROL))
        down = m & Qt::ControlModifier;
    else if (nVirtKey == static_cast<int>(VK_MENU))
        down = m & Qt::AltModifier;
    return down ? static_cast<short>(0x8000) : 0;
}
