#include "afx/doc/CArchive.h"

#include "afx/doc/CFile.h"
#include "afx/doc/CFileException.h"

#include <algorithm>
#include <cstring>

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile)
    , m_nMode(nMode)
    , m_buffer(static_cast<size_t>(std::max(nBufSize, 128)))
{
}

CArchive::~CArchive()
{
    // A store archive that was not closed has not said whether its last bytes matter; they are
    // written unless the archive was made with bNoFlushOnDelete.
    if (!m_bClosed && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Flush();
        } catch (CFileException* e) {
            e->Delete();
        }
    }
}

void CArchive::FillBuffer(UINT nNeeded)
{
    if (m_nFill - m_nPos >= nNeeded)
        return;
    std::memmove(m_buffer.data(), m_buffer.data() + m_nPos, m_nFill - m_nPos);
    m_nFill -= m_nPos;
    m_nPos = 0;
    while (m_nFill < nNeeded) {
        const UINT got = m_pFile->Read(m_buffer.data() + m_nFill, static_cast<UINT>(m_buffer.size() - m_nFill));
        if (got == 0)
            throw new CFileException(CFileException::endOfFile, -1, m_pFile->GetFilePath());
        m_nFill += got;
    }
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_nPos == m_nFill) {
            m_nPos = m_nFill = 0;
            const UINT got = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
            if (got == 0)
                break;
            m_nFill = got;
        }
        const size_t n = std::min<size_t>(nMax - done, m_nFill - m_nPos);
        std::memcpy(out + done, m_buffer.data() + m_nPos, n);
        m_nPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    const auto* in = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        if (m_nPos == m_buffer.size())
            Flush();
        const size_t n = std::min<size_t>(nMax, m_buffer.size() - m_nPos);
        std::memcpy(m_buffer.data() + m_nPos, in, n);
        m_nPos += n;
        in += n;
        nMax -= static_cast<UINT>(n);
    }
}

void CArchive::Flush()
{
    if (IsStoring() && m_nPos > 0) {
        const size_t n = m_nPos;
        m_nPos = 0;
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
    }
}

void CArchive::Close()
{
    if (m_bClosed)
        return;
    Flush();
    m_bClosed = TRUE;
}

void CArchive::Abort()
{
    m_nPos = m_nFill = 0;
    m_bClosed = TRUE;
}

namespace {

template<typename T>
void put(CArchive& ar, T v)
{
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(static_cast<std::uint64_t>(v) >> (8 * i));
    ar.Write(bytes, sizeof(T));
}

} // namespace

CArchive& CArchive::operator<<(BYTE by) { put(*this, by); return *this; }
CArchive& CArchive::operator<<(WORD w) { put(*this, w); return *this; }
CArchive& CArchive::operator<<(LONG l) { put(*this, static_cast<DWORD>(l)); return *this; }
CArchive& CArchive::operator<<(DWORD dw) { put(*this, dw); return *this; }

// Little-endian integers; strings with their length first: a byte, or 0xFF and a word, or
// 0xFF, 0xFFFF and a double word.
CArchive& CArchive::operator<<(const CString& s)
{
    const auto n = static_cast<DWORD>(s.GetLength());
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << n;
    }
    Write(static_cast<LPCTSTR>(s), n);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by)
{
    FillBuffer(1);
    by = m_buffer[m_nPos++];
    return *this;
}

CArchive& CArchive::operator>>(WORD& w)
{
    FillBuffer(2);
    w = static_cast<WORD>(m_buffer[m_nPos] | (m_buffer[m_nPos + 1] << 8));
    m_nPos += 2;
    return *this;
}

CArchive& CArchive::operator>>(DWORD& dw)
{
    FillBuffer(4);
    dw = 0;
    for (int i = 3; i >= 0; --i)
        dw = (dw << 8) | m_buffer[m_nPos + static_cast<size_t>(i)];
    m_nPos += 4;
    return *this;
}

CArchive& CArchive::operator>>(LONG& l)
{
    DWORD dw = 0;
    *this >> dw;
    l = static_cast<LONG>(dw);
    return *this;
}

CArchive& CArchive::operator>>(CString& s)
{
    BYTE b = 0;
    *this >> b;
    DWORD n = b;
    if (b == 0xFF) {
        WORD w = 0;
        *this >> w;
        n = w;
        if (w == 0xFFFF)
            *this >> n;
    }
    std::string text;
    // Grown as the bytes arrive, so a corrupt length cannot ask for a huge buffer up front.
    char chunk[4096];
    while (n > 0) {
        const UINT want = std::min<DWORD>(n, sizeof chunk);
        const UINT got = Read(chunk, want);
        if (got != want)
            throw new CFileException(CFileException::endOfFile, -1, m_pFile->GetFilePath());
        text.append(chunk, got);
        n -= got;
    }
    s = CString(text);
    return *this;
}
