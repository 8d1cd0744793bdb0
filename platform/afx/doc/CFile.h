#pragma once

// A file of the machine, by its Windows path, through the system's file functions.

#include "afx/CString.h"
#include "afx/object/CObject.h"
#include "win/WinTypes.h"

class CFileException;

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    // Takes over a handle that CreateFileA gave; it is closed with the file.
    explicit CFile(HANDLE hFile, LPCTSTR lpszFileName = "")
        : m_hFile(hFile == INVALID_HANDLE_VALUE ? nullptr : hFile)
        , m_strFileName(lpszFileName)
    {
    }
    ~CFile() override;

    // FALSE (with the cause in pError when given) when the file cannot be opened.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Read and Write throw CFileException* on failure.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Flush();
    virtual void Close();
    virtual void Abort();
    DWORD GetLength() const;
    CString GetFilePath() const { return m_strFileName; }
    BOOL IsOpen() const { return m_hFile != nullptr; }

private:
    HANDLE m_hFile = nullptr;
    CString m_strFileName;
};
