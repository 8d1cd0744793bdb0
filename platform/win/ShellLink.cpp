/*
 * Implements the shell's link object and the few COM entry points needed to use it.
 * CoCreateInstance hands out one reference-counted object that answers to the ANSI, wide and
 * persistence interfaces, all working on the same link data. Setters change that data and mark it
 * dirty, with texts held in UTF-8 and converted for wide callers. Load replaces the data from a
 * decoded file, and Save encodes it and replaces the file on disk. Both turn a Windows name into a
 * host path through the current machine root, so they fail where none is set, and both first check
 * the share modes of this process's open handles.
 */
#include "win/ShellLink.h"

#include "machine/paths/Junctions.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/text/Utf16.h"
#include "win/FileIo.h"
#include "win/ShareModes.h"
#include "win/ShellLinkPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

// The extern declarations in the header are what make these visible to other sources: a const at
// namespace scope would otherwise have internal linkage.
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Not declared in the header, so it stays local. QueryInterface answers it with the IPersistFile
// pointer.
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A link file is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxLinkFileSize = 1 << 20;

// Calls of CoInitialize not yet balanced by CoUninitialize, counted across all threads. Creating a
// link does not consult it.
std::atomic<int> g_initCount = 0;

// Turns a host error number from reading or replacing a link file into the HRESULT that Load or
// Save returns. Errors without a case of their own become STG_E_WRITEFAULT.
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

// None maps to S_OK, so resolve can return this result directly. The switch has no default, which
// lets a compiler warn when an enumerator is added; a value outside the enumeration ends in
// E_FAIL.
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

// Copies as much as fits and always terminates it; cch counts the terminator, so "notepad" with
// cch 5 arrives as "note". Truncation is not reported. A null buffer or a cch below 1 writes
// nothing, which the text getters rely on because they call this before checking their arguments.
void copyOut(const std::string& text, LPSTR buffer, int cch)
{
    if (!buffer || cch <= 0)
        return;
    // The subtraction cannot wrap, since cch is at least 1 here.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cch) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// As the narrow overload, but cch counts UTF-16 units, so the text is converted before it is cut
// to length.
void copyOut(const std::string& text, LPWSTR buffer, int cch)
{
    if (!buffer || cch <= 0)
        return;
    const std::u16string wide = machine::utf8ToUtf16(text);
    const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(cch) - 1);
    std::memcpy(buffer, wide.data(), n * sizeof(WCHAR));
    buffer[n] = u'\0';
}

// The texts that a NULL clears.
HRESULT copyInOrClear(LPCSTR text, std::string& into, bool& dirty)
{
    into = text ? text : "";
    // Set even when the new text equals the old one; no comparison is made.
    dirty = true;
    return S_OK;
}

// A wide text in UTF-8, the ANSI code page; nullopt for NULL.
std::optional<std::string> narrow(LPCWSTR text)
{
    if (!text)
        return std::nullopt;
    return machine::utf16ToUtf8(text);
}

// Keeps NULL distinct from an empty text, which matters to SetPath: it refuses the one and accepts
// the other. The pointer is borrowed from the argument. In the wide setters that is a temporary
// living until the whole call ends, long enough for the narrow setter to copy the text.
LPCSTR orNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

// Splits at backslashes only: "C:\Tools\a.exe" gives "a.exe", a path without one is returned
// whole, and one ending in a backslash gives an empty name.
std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One object behind three interfaces, each with its own IUnknown base. A single override of
// AddRef, Release or a text-free method such as GetHotkey serves every base that declares it,
// while methods taking text are overloaded on the character type.
class ShellLink final : public IShellLinkA, public IShellLinkW, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        // A cast straight to IUnknown would be ambiguous among the three bases. IUnknown is
        // answered with the IShellLinkA pointer each time, because COM callers compare IUnknown
        // pointers to tell whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA)
            *ppvObject = static_cast<IShellLinkA*>(this);
        else if (riid == IID_IShellLinkW)
            *ppvObject = static_cast<IShellLinkW*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *ppvObject = static_cast<IPersistFile*>(this);
        else {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The result is kept in a local because the members are gone after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // Gives the stored path and, when pfd is passed, the target's details as recorded in the link;
    // the disk is not looked at. The flags are ignored. An empty target yields an empty text and
    // S_FALSE.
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
            // The high half of the size stays zero from the clearing above.
            pfd->nFileSizeLow = m_link.fileSize;
            copyOut(fileNameOf(m_link.targetPath), pfd->cFileName, sizeof pfd->cFileName);
        }
        return m_link.targetPath.empty() ? S_FALSE : S_OK;
    }
    // Without a machine root the text is kept exactly as given. S_FALSE still means the path was
    // stored; it tells that the target was not found. An empty path clears the target and counts
    // as success.
    HRESULT SetPath(LPCSTR pszFile) override
    {
        if (!pszFile)
            return E_INVALIDARG;
        const machine::MachineRoot* root = machine::MachineRoot::current();
        win::detail::LinkTarget target;
        if (root)
            target = win::detail::normaliseLinkTarget(pszFile, *root);
        else
            target.path = pszFile;
        m_link.targetPath = target.path;
        // Must follow the assignment of targetPath, which it reads to refresh the recorded
        // attributes, times and size.
        describeTarget();
        m_dirty = true;
        return target.exists || target.path.empty() ? S_OK : S_FALSE;
    }
    HRESULT GetDescription(LPSTR pszName, int cch) override
    {
        copyOut(m_link.description, pszName, cch);
        return pszName && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetDescription(LPCSTR pszName) override { return copyInOrClear(pszName, m_link.description, m_dirty); }
    HRESULT GetArguments(LPSTR pszArgs, int cch) override
    {
        copyOut(m_link.arguments, pszArgs, cch);
        return pszArgs && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetArguments(LPCSTR pszArgs) override { return copyInOrClear(pszArgs, m_link.arguments, m_dirty); }
    HRESULT GetWorkingDirectory(LPSTR pszDir, int cch) override
    {
        copyOut(m_link.workingDirectory, pszDir, cch);
        return pszDir && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetWorkingDirectory(LPCSTR pszDir) override
    {
        return copyInOrClear(pszDir, m_link.workingDirectory, m_dirty);
    }
    HRESULT GetHotkey(WORD* pwHotkey) override
    {
        if (!pwHotkey)
            return E_INVALIDARG;
        *pwHotkey = m_link.hotKey;
        return S_OK;
    }
    HRESULT SetHotkey(WORD wHotkey) override
    {
        m_link.hotKey = wHotkey;
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetShowCmd(int* piShowCmd) override
    {
        if (!piShowCmd)
            return E_INVALIDARG;
        *piShowCmd = static_cast<int>(m_link.showCommand);
        return S_OK;
    }
    HRESULT SetShowCmd(int iShowCmd) override
    {
        m_link.showCommand = static_cast<std::uint32_t>(iShowCmd);
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override
    {
        if (!pszIconPath || cch <= 0 || !piIcon)
            return E_INVALIDARG;
        copyOut(m_link.iconLocation, pszIconPath, cch);
        *piIcon = m_link.iconIndex;
        return S_OK;
    }
    HRESULT SetIconLocation(LPCSTR pszIconPath, int iIcon) override
    {
        m_link.iconLocation = pszIconPath ? pszIconPath : "";
        m_link.iconIndex = iIcon;
        m_dirty = true;
        return S_OK;
    }

    // The wide interface: the same texts, converted at the boundary.
    HRESULT GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD fFlags) override
    {
        if (!pszFile || cch <= 0)
            return E_INVALIDARG;
        WIN32_FIND_DATAA found {};
        // The narrow overload is called for its result code and the find data; a one-byte buffer
        // satisfies its argument check and receives just the terminator. The path itself is
        // converted from the stored text below.
        char ignored[1];
        const HRESULT hr = GetPath(ignored, 1, pfd ? &found : nullptr, fFlags);
        copyOut(m_link.targetPath, pszFile, cch);
        if (pfd) {
            *pfd = {};
            pfd->dwFileAttributes = found.dwFileAttributes;
            pfd->ftCreationTime = found.ftCreationTime;
            pfd->ftLastAccessTime = found.ftLastAccessTime;
            pfd->ftLastWriteTime = found.ftLastWriteTime;
            pfd->nFileSizeLow = found.nFileSizeLow;
            // The length is in characters; sizeof, as used in the narrow version, would count
            // bytes and be twice too large here.
            copyOut(fileNameOf(m_link.targetPath), pfd->cFileName, MAX_PATH);
        }
        return hr;
    }
    // orNull returns an LPCSTR, so this picks the narrow overload and does not call itself. The
    // other wide setters work the same way.
    HRESULT SetPath(LPCWSTR pszFile) override { return SetPath(orNull(narrow(pszFile))); }
    HRESULT GetDescription(LPWSTR pszName, int cch) override
    {
        copyOut(m_link.description, pszName, cch);
        return pszName && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetDescription(LPCWSTR pszName) override { return SetDescription(orNull(narrow(pszName))); }
    HRESULT GetArguments(LPWSTR pszArgs, int cch) override
    {
        copyOut(m_link.arguments, pszArgs, cch);
        return pszArgs && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetArguments(LPCWSTR pszArgs) override { return SetArguments(orNull(narrow(pszArgs))); }
    HRESULT GetWorkingDirectory(LPWSTR pszDir, int cch) override
    {
        copyOut(m_link.workingDirectory, pszDir, cch);
        return pszDir && cch > 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT SetWorkingDirectory(LPCWSTR pszDir) override { return SetWorkingDirectory(orNull(narrow(pszDir))); }
    HRESULT GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) override
    {
        if (!pszIconPath || cch <= 0 || !piIcon)
            return E_INVALIDARG;
        copyOut(m_link.iconLocation, pszIconPath, cch);
        *piIcon = m_link.iconIndex;
        return S_OK;
    }
    HRESULT SetIconLocation(LPCWSTR pszIconPath, int iIcon) override
    {
        return SetIconLocation(orNull(narrow(pszIconPath)), iIcon);
    }

    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID)
            return E_POINTER;
        *pClassID = CLSID_ShellLink;
        return S_OK;
    }
    // Both answers are success codes, so a caller must compare with S_OK; SUCCEEDED would be true
    // for a clean link too.
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }

    // Reads and decodes into locals first, so any failure leaves the current link, file name and
    // dirty flag as they were. The mode argument is ignored.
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
        // Asks with the default share mode, which grants everything, so it fails only where an
        // open handle in this process does not share reading.
        if (!win::detail::sharingAllows(file.host, GENERIC_READ))
            return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
        std::optional<std::string> bytes = machine::readHostFile(file.host, kMaxLinkFileSize);
        if (!bytes)
            return fromErrno(errno);
        auto link = machine::decodeShellLink(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (!link)
            return E_FAIL;
        m_link = std::move(*link);
        // The name is remembered as the caller gave it, not made absolute; a later Save without a
        // name resolves it again.
        m_curFile = std::move(name);
        m_dirty = false;
        return S_OK;
    }

    // A null name saves to the remembered file and is refused when there is none. The dirty flag
    // and remembered name change only once the file has been replaced, so a failed save can be
    // repeated.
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
        if (file.exists && !win::detail::sharingAllows(file.host, GENERIC_WRITE))
            return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
        // Encoded before anything on disk is touched, so a link that cannot be encoded leaves an
        // existing file intact.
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
        // With a null name this merely stores the same name again. A named save without fRemember
        // leaves the remembered file unchanged.
        if (fRemember || !pszFileName)
            m_curFile = std::move(name);
        return S_OK;
    }

    // The caller owns the returned string and frees it with CoTaskMemFree. With no remembered file
    // the pointer is null and the result S_FALSE.
    HRESULT GetCurFile(LPWSTR* ppszFileName) override
    {
        if (!ppszFileName)
            return E_POINTER;
        *ppszFileName = nullptr;
        if (m_curFile.empty())
            return S_FALSE;
        // Includes the terminator: a name of 10 units takes 22 bytes.
        const std::size_t bytes = (m_curFile.size() + 1) * sizeof(WCHAR);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, m_curFile.c_str(), bytes);
        *ppszFileName = copy;
        return S_OK;
    }

private:
    // Private, so the object cannot live on the stack or be deleted from outside; it ends through
    // Release.
    ~ShellLink() = default;

    static FILETIME fileTime(std::uint64_t value)
    {
        // FILETIME holds the low half first: 0x0000000100000002 becomes low 2, high 1.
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
        // The namespace is needed, as the bare name would find this method. An empty path is
        // passed when there is no root, no target, or nothing at the target.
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
        // Checked again because a short relative name can grow past the limit once made absolute.
        // The length is counted in UTF-16 units, as in the first check, not in UTF-8 bytes.
        if (machine::utf8ToUtf16(*full).size() > MAX_PATH - 1)
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        file = machine::resolveWindowsPath(*full, *root);
        return fromPathError(file.error);
    }

    // Starts at 1 for the creator, which CoCreateInstance gives up again.
    std::atomic<ULONG> m_refs = 1;
    machine::ShellLinkData m_link;
    // Empty until a Load, or a Save that remembers its name, succeeds.
    std::u16string m_curFile;
    bool m_dirty = false;
};

} // namespace

// Clears the result before any other check, so each later failure leaves it null. The context is
// tested as a bit: CLSCTX_LOCAL_SERVER alone (0x4) is refused, while 0x5 passes because it
// includes the in-process bit.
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
    // Drops the creator's reference. After a successful query the count goes from 2 to 1 and the
    // caller holds the object; after a failed one it goes from 1 to 0 and the object is deleted.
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
    // Never takes the count below zero, so a surplus call does nothing and the next CoInitialize
    // still returns S_OK. A failed exchange reloads count, and the test runs again on the fresh
    // value.
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
}

LPVOID CoTaskMemAlloc(std::size_t cb)
{
    // malloc(0) may return null, which callers would take for lack of memory, so at least one byte
    // is asked for.
    return std::malloc(cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    // Pairs with the malloc in CoTaskMemAlloc; null is accepted and does nothing.
    std::free(pv);
}
