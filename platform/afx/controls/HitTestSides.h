#pragma once

// Inside the library only: the part of a hit test the list and the tree share.

#include "win/WinTypes.h"

#include <QPoint>
#include <QRect>

namespace afx::detail {

// The control's flags for each side of its client area.
struct HitTestSides {
    UINT above;
    UINT below;
    UINT toLeft;
    UINT toRight;
};

// The flags of the sides a point lies beyond; 0 for a point inside the client area.
inline UINT SidesBeyond(const QRect& client, const QPoint& at, const HitTestSides& sides)
{
    UINT flags = 0;
    if (at.y() < client.top())
        flags |= sides.above;
    else if (at.y() > client.bottom())
        flags |= sides.below;
    if (at.x() < client.left())
        flags |= sides.toLeft;
    else if (at.x() > client.right())
        flags |= sides.toRight;
    return flags;
}

} // namespace afx::detail
