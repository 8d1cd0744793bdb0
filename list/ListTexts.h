#pragma once

// Texts the list's commands share.

#include <string>

#include "afx/Afx.h"

inline constexpr char kRemoveQuestion[] = "You are about to remove these programs permenantly. Do you wish to continue?";

// A box's text, then the reason the startup set gave, on a line of its own.
inline CString WithReason(LPCSTR text, const std::string& reason)
{
    return CString(text) + "\n\n" + CString(reason);
}
