#pragma once

// A widget that acts on getting the focus. The system gives the focus the moment it is asked for,
// while Qt gives it to a window that is not active yet only once that window becomes active; such
// a widget is told at once, so that what it does on getting the focus is done by then.

namespace afx::detail {

class FocusTaker {
public:
    virtual void focusGiven() = 0;

protected:
    ~FocusTaker() = default;
};

} // namespace afx::detail
