#pragma once

// The library's 8-bit text is UTF-8; these are its only crossings into Qt's strings.

#include "afx/CString.h"

#include <QString>

namespace afx::detail {

inline QString toQString(const CString& s)
{
    return QString::fromUtf8(s.str().data(), s.GetLength());
}

inline QString toQString(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

inline CString fromQString(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

} // namespace afx::detail
