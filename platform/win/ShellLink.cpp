#include "win/ShellLink.h"

#include "machine/Junctions.h"
#include "machine/MachineRoot.h"
#include "machine/PathMapping.h"
#include "machine/FileReplace.h"
#include "machine/HostFile.h"
#include "machine/ShellLinkFile.h"
#include "machine/Utf16.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A link file is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxLinkFileSize = 1 << 20;

std::atomic<int> g_initCount = 0;

HRESULT fromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default:
        return STG_E_WRITEFAULT;
    }
}

HRESULT fromPathError(machine::PathError error)
{
    switch (error) {
    case machine::PathError::None:
        return S_OK;
    case machine::PathError::InvalidName:
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    case machine::PathError::NoSuchDrive:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case machine::PathError::TooLong:
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    return E_FAIL;
}

void copyOut(const std::string& text, LPSTR buffer, int cch)
{
    if (!buffer || cch <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cch) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

HRESULT copyIn(LPCSTR text, std::string& into, bool& dirty)
{
    if (!text)
        return E_INVALIDARG;
    into = text;
    dirty = true;
    return S_OK;
}

class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellLinkA)
            *ppvObject = static_cast<IShellLinkA*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *ppvObject = static_cast<IPersistFile*>(this);
        else {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD) override
    {
        if (!pszFile || cch <= 0)
            return E_INVALIDARG;
        copyOut(m_link.targetPath, pszFile, cch);
        if (pfd) {
            *pfd = {};
            pfd->dwFileAttributes = m_link.fileAttributes;
            pfd->ftCreationTime = fileTime(m_link.creationTime);
            pfd->ftLastAccessTime = fileTime(m_link.accessTime);
            pfd->ftLastWriteTime = fileTime(m_link.writeTime);
            pfd->nFileSizeLow = m_link.fileSize;
            const std::size_t slash = m_link.targetPath.find_last_of('\\');
            copyOut(slash == std::string::npos ? m_link.targetPath : m_link.targetPath.substr(slash + 1),
                    pfd->cFileName, sizeof pfd->cFileName);
        }
        return m_link.targetPath.empty() ? S_FALSE : S_OK;
    }
    HRESULT SetPath(LPCSTR pszFile) override
    {
        if (!pszFile)
            return E_INVALIDARG;
        m_link.targetPath = pszFile;
        describeTarget();
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetDescription(LPSTR pszName, int cch) override
    {
        copyOut(m_link.description, pszName, cch);
        return pszName && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetDescription(LPCSTR pszName) override { return copyIn(pszName, m_link.description, m_dirty); }
    HRESULT GetArguments(LPSTR pszArgs, int cch) override
    {
        copyOut(m_link.arguments, pszArgs, cch);
        return pszArgs && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetArguments(LPCSTR pszArgs) override { return copyIn(pszArgs, m_link.arguments, m_dirty); }
    HRESULT GetWorkingDirectory(LPSTR pszDir, int cch) override
    {
        copyOut(m_link.workingDirectory, pszDir, cch);
        return pszDir && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetWorkingDirectory(LPCSTR pszDir) override { return copyIn(pszDir, m_link.workingDirectory, m_dirty); }

    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID)
            return E_POINTER;
        *pClassID = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }

    HRESULT Load(LPCOLESTR pszFileName, DWORD) override
    {
        if (!pszFileName)
            return E_INVALIDARG;
        std::u16string name(pszFileName);
        machine::ResolvedPath file;
        if (HRESULT hr = resolve(name, file); FAILED(hr))
            return hr;
        if (!file.exists)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::optional<std::string> bytes = machine::readHostFile(file.host, kMaxLinkFileSize);
        if (!bytes)
            return fromErrno(errno);
        auto link = machine::decodeShellLink(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (!link)
            return E_FAIL;
        m_link = std::move(*link);
        m_curFile = std::move(name);
        m_dirty = false;
        return S_OK;
    }

    HRESULT Save(LPCOLESTR pszFileName, BOOL fRemember) override
    {
        if (!pszFileName && m_curFile.empty())
            return E_INVALIDARG;
        std::u16string name = pszFileName ? std::u16string(pszFileName) : m_curFile;
        machine::ResolvedPath file;
        if (HRESULT hr = resolve(name, file); FAILED(hr))
            return hr;
        if (!file.parentExists)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        auto bytes = machine::encodeShellLink(m_link);
        if (!bytes)
            return E_INVALIDARG;
        if (int error = machine::createJunctionTarget(file))
            return fromErrno(error);
        machine::removeLeftoverTemporaries(file.host.parent_path());
        // Where the name is a link that the machine does not follow, the link itself is replaced.
        if (int error = machine::replaceFile(
                file.host, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                file.linkLeavesMachine ? machine::Links::Refuse : machine::Links::Follow))
            return fromErrno(error);
        m_dirty = false;
        if (fRemember || !pszFileName)
            m_curFile = std::move(name);
        return S_OK;
    }

    HRESULT GetCurFile(LPWSTR* ppszFileName) override
    {
        if (!ppszFileName)
            return E_POINTER;
        *ppszFileName = nullptr;
        if (m_curFile.empty())
            return S_FALSE;
        const std::size_t bytes = (m_curFile.size() + 1) * sizeof(WCHAR);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, m_curFile.c_str(), bytes);
        *ppszFileName = copy;
        return S_OK;
    }

private:
    ~ShellLink() = default;

    static FILETIME fileTime(std::uint64_t value)
    {
        return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    }

    // The header keeps the target's attributes, times and size as they are when the path is set.
    void describeTarget()
    {
        const machine::MachineRoot* root = machine::MachineRoot::current();
        machine::ResolvedPath target;
        if (root && !m_link.targetPath.empty())
            if (std::optional<std::string> full = machine::absoluteWindowsPath(m_link.targetPath, *root))
                target = machine::resolveWindowsPath(*full, *root);
        machine::describeTarget(target.exists ? target.host : std::filesystem::path(), m_link);
    }

    // A link file name, made absolute as the file functions do: at most MAX_PATH - 1 characters,
    // mapped through the machine's drives.
    static HRESULT resolve(const std::u16string& name, machine::ResolvedPath& file)
    {
        if (name.empty())
            return E_INVALIDARG;
        if (name.size() > MAX_PATH - 1)
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        const machine::MachineRoot* root = machine::MachineRoot::current();
        if (!root)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        std::optional<std::string> full = machine::absoluteWindowsPath(machine::utf16ToUtf8(name), *root);
        if (!full)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        if (machine::utf8ToUtf16(*full).size() > MAX_PATH - 1)
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        file = machine::resolveWindowsPath(*full, *root);
        return fromPathError(file.error);
    }

    std::atomic<ULONG> m_refs = 1;
    machine::ShellLinkData m_link;
    std::u16string m_curFile;
    bool m_dirty = false;
};

} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == CLSID_ShellLink) || !(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    auto* link = new (std::nothrow) ShellLink;
    if (!link)
        return E_OUTOFMEMORY;
    const HRESULT hr = link->QueryInterface(riid, ppv);
    link->Release();
    return hr;
}

HRESULT CoInitialize(LPVOID)
{
    return g_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
}

LPVOID CoTaskMemAlloc(std::size_t cb)
{
    return std::malloc(cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}
