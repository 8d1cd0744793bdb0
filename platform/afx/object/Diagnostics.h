#pragma once

// Trace lines and assertions. Trace lines go to standard error, never to the user. Assertions are
// checked in debug builds (_DEBUG) and end the process with the file and line of the failure.

#include "win/WinTypes.h"

void AfxTrace(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine);

class CObject;
void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);

#define TRACE(...) AfxTrace(__VA_ARGS__)
#define TRACE0(sz) AfxTrace("%s", sz)

#ifdef _DEBUG
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__))
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) AfxAssertValidObject(pOb, __FILE__, __LINE__)
#define ASSERT_KINDOF(class_name, pOb) ASSERT((pOb)->IsKindOf(RUNTIME_CLASS(class_name)))
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#define ASSERT_KINDOF(class_name, pOb) ((void)0)
#endif
