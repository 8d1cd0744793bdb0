#include "win/Profile.h"

#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/root/MachineRoot.h"
#include "machine/root/UserFolders.h"
#include "win/FileApi.h"
#include "win/HostPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The folder of our own settings that keeps the profiles of one machine of the user's, named
// after the machine's folder: a recent-file list names files of the machine it was made on.
std::filesystem::path settingsFolderOf(const machine::MachineRoot& root)
{
    const std::filesystem::path config = machine::user_folders::configHome();
    if (config.empty())
        return {};
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::weakly_canonical(root.folder(), ec);
    if (ec)
        folder = root.folder();
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : folder.string()) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += digits[c >> 4];
            name += digits[c & 15];
        }
    }
    return config / "pellomarch" / "profiles" / name;
}

// The host file of a profile. A name without a folder lives in the Windows directory of the
// program's own machine; a Wine prefix or a Windows installation of the user's is written only
// where the user asks, so there it lives with our own settings. Nullopt, the last error set,
// where it cannot be had.
std::optional<std::filesystem::path> profileFile(LPCSTR fileName, bool creating)
{
    std::string name = fileName ? fileName : "win.ini";
    if (name.find_first_of("\\/:") != std::string::npos)
        return win::detail::hostPathInExistingFolder(name.c_str(), creating);
    const machine::MachineRoot* root = machine::MachineRoot::current();
    if (root && !root->isOwnMachine()) {
        const std::filesystem::path folder = settingsFolderOf(*root);
        if (folder.empty() || name.empty() || name == "." || name == "..") {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return std::nullopt;
        }
        std::error_code ec;
        if (creating && !std::filesystem::create_directories(folder, ec) && ec) {
            SetLastError(win::detail::errorFromErrno(ec.value()));
            return std::nullopt;
        }
        // One file whatever the case of its name, as in the Windows directory.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return folder / name;
    }
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return win::detail::hostPathInExistingFolder((std::string(windows) + "\\" + name).c_str(), creating);
}

// A profile is a few lines of settings; anything larger is no profile of ours and is not read.
constexpr std::size_t MaxProfileSize = 1 << 20;

// The file's text; empty for a file that does not exist; nullopt (with the last error set) for
// one that cannot be read: a folder, a FIFO or a device at the name, or a file over the cap.
std::optional<std::string> readAll(const std::filesystem::path& host)
{
    std::optional<std::string> text = machine::readHostFile(host, MaxProfileSize);
    if (!text && errno == ENOENT)
        return std::string();
    if (!text)
        SetLastError(win::detail::errorFromErrno(errno));
    return text;
}

bool writeAll(const std::filesystem::path& host, const std::string& text)
{
    machine::removeLeftoverTemporaries(host.parent_path());
    if (int error = machine::replaceFile(host, text)) {
        SetLastError(win::detail::errorFromErrno(error));
        return false;
    }
    return true;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt for any other line.
std::optional<std::string_view> keyOf(std::string_view line)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || sectionName(line))
        return std::nullopt;
    return trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line)
{
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return v;
}

// Lines [first, last) of the section's body; first == npos when the section is missing.
std::pair<size_t, size_t> findSection(const std::vector<std::string>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {std::string::npos, std::string::npos};
}

DWORD copyOut(std::string_view value, LPSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(value.size(), size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName)
{
    std::optional<std::filesystem::path> host = profileFile(lpFileName, false);
    std::optional<std::string> text = host ? readAll(*host) : std::nullopt;
    const std::vector<std::string> lines = text ? splitLines(*text) : std::vector<std::string>{};
    const auto [first, last] = lpAppName ? findSection(lines, lpAppName) : std::pair{std::string::npos, std::string::npos};

    if (!lpKeyName) {
        // Every key, NUL after each and one more at the end, as far as they fit.
        if (!lpReturnedString || nSize < 2)
            return 0;
        DWORD used = 0;
        for (size_t i = first; first != std::string::npos && i < last; ++i) {
            auto key = keyOf(lines[i]);
            if (!key || used + key->size() + 2 > nSize)
                continue;
            std::memcpy(lpReturnedString + used, key->data(), key->size());
            used += static_cast<DWORD>(key->size());
            lpReturnedString[used++] = '\0';
        }
        lpReturnedString[used] = '\0';
        return used;
    }
    for (size_t i = first; first != std::string::npos && i < last; ++i) {
        auto key = keyOf(lines[i]);
        if (key && sameName(*key, lpKeyName))
            return copyOut(valueOf(lines[i]), lpReturnedString, nSize);
    }
    return copyOut(lpDefault ? lpDefault : "", lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName)
{
    char buffer[64] = {};
    if (GetPrivateProfileStringA(lpAppName, lpKeyName, "", buffer, sizeof buffer, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(std::strtol(buffer, nullptr, 10));
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::filesystem::path> host = profileFile(lpFileName, true);
    if (!host)
        return FALSE;
    // A file that is there but cannot be read is left alone rather than replaced by the new lines.
    std::optional<std::string> text = readAll(*host);
    if (!text)
        return FALSE;
    std::vector<std::string> lines = splitLines(*text);
    auto [first, last] = findSection(lines, lpAppName);

    if (!lpKeyName) {
        if (first == std::string::npos)
            return TRUE;
        lines.erase(lines.begin() + static_cast<long>(first - 1), lines.begin() + static_cast<long>(last));
    } else {
        if (first == std::string::npos) {
            if (!lpString)
                return TRUE;
            std::string header = "[";
            header += lpAppName;
            header += ']';
            lines.push_back(std::move(header));
            first = last = lines.size();
        }
        size_t found = std::string::npos;
        for (size_t i = first; i < last; ++i) {
            auto key = keyOf(lines[i]);
            if (key && sameName(*key, lpKeyName)) {
                found = i;
                break;
            }
        }
        const std::string entry = std::string(lpKeyName) + "=" + (lpString ? lpString : "");
        if (found != std::string::npos && lpString)
            lines[found] = entry;
        else if (found != std::string::npos)
            lines.erase(lines.begin() + static_cast<long>(found));
        else if (lpString) {
            // After the section's last entry, before the blank lines that part it from the next.
            size_t at = last;
            while (at > first && trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<long>(at), entry);
        }
    }
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return writeAll(*host, out);
}
