#include "machine/links/ShellLinkFile.h"

#include "machine/files/FileTime.h"
#include "machine/text/Utf16.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>

namespace machine {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::array<std::uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The shell items of an ID list that names a file by its path: the computer, a drive, then one
// file-system entry per component, each with its long name in Unicode.
constexpr std::array<std::uint8_t, 16> kMyComputerClsid = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                           0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
constexpr std::uint8_t kRootItem = 0x1F;
constexpr std::uint8_t kDriveItem = 0x2F;
constexpr std::uint8_t kFolderItem = 0x31;
constexpr std::uint8_t kFileItem = 0x32;
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;
constexpr std::size_t kDriveItemData = 22; // "C:\" and its padding

enum LinkFlags : std::uint32_t {
    HasLinkTargetIDList = 0x01,
    HasLinkInfo = 0x02,
    HasName = 0x04,
    HasRelativePath = 0x08,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};

constexpr std::uint32_t kVolumeIDAndLocalBasePath = 0x01;
// The longer LinkInfo header carries the Unicode form of the path, which readers whose ANSI code
// page is not UTF-8 (Wine's, Windows') need for anything outside ASCII.
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24;
constexpr std::uint32_t kDriveFixed = 3;

class ByteWriter {
public:
    void u16(std::uint16_t v) { for (int i = 0; i < 2; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void u64(std::uint64_t v) { for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void ansiz(std::string_view s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
    }
    void unicode(std::u16string_view s) { for (char16_t c : s) u16(c); }
    void unicodez(std::u16string_view s)
    {
        unicode(s);
        u16(0);
    }
    void patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void append(std::span<const std::uint8_t> b)
    {
        for (std::uint8_t byte : b)
            m_bytes.push_back(byte);
    }
    std::size_t size() const { return m_bytes.size(); }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Every read is checked against the end; a failed read leaves the reader failed for good.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : m_bytes(bytes)
        , m_pos(pos)
        , m_ok(pos <= bytes.size())
    {
    }

    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_ok ? m_bytes.size() - m_pos : 0; }

    std::uint64_t uint(int width)
    {
        if (remaining() < static_cast<std::size_t>(width)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint64_t(m_bytes[m_pos + i]) << (8 * i);
        m_pos += width;
        return v;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
    std::uint64_t u64() { return uint(8); }

    void skip(std::size_t n)
    {
        if (remaining() < n)
            m_ok = false;
        else
            m_pos += n;
    }
    std::span<const std::uint8_t> take(std::size_t n)
    {
        if (remaining() < n) {
            m_ok = false;
            return {};
        }
        auto s = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    std::string ansiz()
    {
        std::string s;
        while (m_ok) {
            auto c = static_cast<char>(uint(1));
            if (!m_ok || c == '\0')
                break;
            s.push_back(c);
        }
        return s;
    }
    std::u16string unicode(std::size_t count)
    {
        std::u16string s;
        if (remaining() / 2 < count) {
            m_ok = false;
            return s;
        }
        for (std::size_t i = 0; i < count; ++i)
            s.push_back(static_cast<char16_t>(u16()));
        return s;
    }
    std::u16string unicodez()
    {
        std::u16string s;
        while (m_ok) {
            auto c = static_cast<char16_t>(u16());
            if (!m_ok || c == 0)
                break;
            s.push_back(c);
        }
        return s;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos;
    bool m_ok;
};

std::vector<std::uint8_t> encodeLinkInfo(const std::string& localBasePath)
{
    ByteWriter w;
    w.u32(0); // LinkInfoSize, patched below
    w.u32(kLinkInfoHeaderSize);
    w.u32(kVolumeIDAndLocalBasePath);
    const std::size_t offsets = w.size();
    for (int i = 0; i < 6; ++i)
        w.u32(0);

    const std::size_t volumeId = w.size();
    w.u32(0x11); // VolumeIDSize: the 16-byte head and an empty label
    w.u32(kDriveFixed);
    w.u32(0); // DriveSerialNumber
    w.u32(0x10); // VolumeLabelOffset
    w.ansiz("");

    // The ANSI form is in this system's code page, UTF-8; only ASCII targets get a LinkInfo.
    const std::size_t basePath = w.size();
    w.ansiz(localBasePath);
    const std::size_t suffix = w.size();
    w.ansiz("");
    const std::size_t basePathUnicode = w.size();
    w.unicodez(utf8ToUtf16(localBasePath));
    const std::size_t suffixUnicode = w.size();
    w.unicodez(u"");

    w.patch32(0, static_cast<std::uint32_t>(w.size()));
    w.patch32(offsets + 0, static_cast<std::uint32_t>(volumeId));
    w.patch32(offsets + 4, static_cast<std::uint32_t>(basePath));
    w.patch32(offsets + 8, 0); // no CommonNetworkRelativeLink
    w.patch32(offsets + 12, static_cast<std::uint32_t>(suffix));
    w.patch32(offsets + 16, static_cast<std::uint32_t>(basePathUnicode));
    w.patch32(offsets + 20, static_cast<std::uint32_t>(suffixUnicode));
    return w.take();
}

std::optional<std::string> decodeLinkInfo(std::span<const std::uint8_t> info)
{
    ByteReader r(info);
    r.skip(4);
    const std::uint32_t headerSize = r.u32();
    const std::uint32_t flags = r.u32();
    const std::uint32_t volumeIdOffset = r.u32();
    const std::uint32_t basePathOffset = r.u32();
    r.skip(4); // CommonNetworkRelativeLinkOffset
    const std::uint32_t suffixOffset = r.u32();
    std::uint32_t basePathUnicodeOffset = 0;
    std::uint32_t suffixUnicodeOffset = 0;
    if (headerSize >= kLinkInfoHeaderSize) {
        basePathUnicodeOffset = r.u32();
        suffixUnicodeOffset = r.u32();
    }
    if (!r.ok() || headerSize < 0x1C || headerSize > info.size())
        return std::nullopt;
    if (!(flags & kVolumeIDAndLocalBasePath))
        return std::string(); // a network-only link: no local path to give
    for (std::uint32_t offset : {volumeIdOffset, basePathOffset, suffixOffset, basePathUnicodeOffset, suffixUnicodeOffset})
        if (offset >= info.size())
            return std::nullopt;

    auto ansiAt = [&](std::uint32_t offset) -> std::optional<std::string> {
        ByteReader s(info, offset);
        std::string text = s.ansiz();
        if (!s.ok())
            return std::nullopt;
        return text;
    };
    auto unicodeAt = [&](std::uint32_t offset) -> std::optional<std::string> {
        ByteReader s(info, offset);
        std::u16string text = s.unicodez();
        if (!s.ok())
            return std::nullopt;
        return utf16ToUtf8(text);
    };

    std::optional<std::string> base = basePathUnicodeOffset ? unicodeAt(basePathUnicodeOffset) : ansiAt(basePathOffset);
    std::optional<std::string> tail = suffixUnicodeOffset ? unicodeAt(suffixUnicodeOffset)
                                      : suffixOffset       ? ansiAt(suffixOffset)
                                                           : std::optional<std::string>("");
    if (!base || !tail)
        return std::nullopt;
    return *base + *tail;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A primary name the ANSI field can hold whatever the reader's code page: ASCII only.
std::string asciiName(std::string_view name)
{
    std::string out;
    for (char16_t c : utf8ToUtf16(name))
        if (c < 0xDC00 || c > 0xDFFF) // one mark for a pair of surrogates
            out += c < 0x80 ? static_cast<char>(c) : '_';
    return out;
}

void appendItem(ByteWriter& list, ByteWriter item)
{
    list.u16(static_cast<std::uint16_t>(item.size() + 2));
    list.append(item.take());
}

std::optional<std::vector<std::uint8_t>> encodeIdList(std::string_view path, bool targetIsFolder)
{
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return std::nullopt;
    ByteWriter list;
    list.u16(0); // IDListSize, patched below

    ByteWriter root;
    root.u16(kRootItem | 0x50 << 8); // the type and the sort position of the computer
    root.append(kMyComputerClsid);
    appendItem(list, std::move(root));

    const char letter = path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 0x20) : path[0];
    std::vector<std::uint8_t> volume{kDriveItem, static_cast<std::uint8_t>(letter), ':', '\\'};
    volume.resize(1 + kDriveItemData);
    ByteWriter drive;
    drive.append(volume);
    appendItem(list, std::move(drive));

    std::vector<std::string_view> names;
    for (std::size_t at = 3; at < path.size();) {
        std::size_t end = std::min(path.find('\\', at), path.size());
        if (end > at)
            names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool folder = i + 1 < names.size() || targetIsFolder;
        std::vector<std::uint8_t> head;
        {
            ByteWriter h;
            h.u16(folder ? kFolderItem : kFileItem);
            h.u32(0);
            h.u32(0);
            h.u16(folder ? 0x10 : 0x20);
            h.ansiz(asciiName(names[i]));
            head = h.take();
        }
        if ((head.size() + 2) % 2)
            head.push_back(0);
        const std::u16string longName = utf8ToUtf16(names[i]);
        ByteWriter item;
        item.append(head);
        const std::size_t extension = item.size() + 2; // from the item's start, its size field included
        item.u16(static_cast<std::uint16_t>(24 + 2 * longName.size()));
        item.u16(3); // the version that carries a long name and nothing else
        item.u32(kFileEntryExtension);
        item.u32(0); // creation, DOS date and time
        item.u32(0); // last access
        item.u16(0x14); // where the long name starts in the block
        item.u16(0);
        item.unicodez(longName);
        item.u16(static_cast<std::uint16_t>(extension));
        if (item.size() + 2 > 0xFFFF)
            return std::nullopt;
        appendItem(list, std::move(item));
    }
    list.u16(0); // the terminal item
    std::vector<std::uint8_t> bytes = list.take();
    if (bytes.size() - 2 > 0xFFFF)
        return std::nullopt;
    bytes[0] = static_cast<std::uint8_t>(bytes.size() - 2);
    bytes[1] = static_cast<std::uint8_t>((bytes.size() - 2) >> 8);
    return bytes;
}

// The path an ID list of the shape above names; nullopt for any other shape.
std::optional<std::string> decodeIdList(std::span<const std::uint8_t> list)
{
    std::string path;
    std::size_t position = 0;
    for (ByteReader r(list); r.remaining() >= 2; ++position) {
        const std::uint16_t size = r.u16();
        if (size == 0)
            return position >= 2 ? std::optional(path) : std::nullopt;
        if (size < 3)
            return std::nullopt;
        std::span<const std::uint8_t> item = r.take(size - 2u);
        if (!r.ok())
            return std::nullopt;
        const std::uint8_t type = item[0];
        if (position == 0) {
            if (type != kRootItem || item.size() < 18 || !std::equal(kMyComputerClsid.begin(), kMyComputerClsid.end(), item.begin() + 2))
                return std::nullopt;
        } else if (position == 1) {
            if ((type & 0x70) != 0x20 || item.size() < 4 || item[2] != ':' || item[3] != '\\')
                return std::nullopt;
            path.assign({static_cast<char>(item[1]), ':'});
        } else {
            if ((type & 0x70) != 0x30 || item.size() < 13)
                return std::nullopt;
            ByteReader entry(item, 12);
            std::string name = entry.ansiz();
            // The long name, where the item ends with the offset of an extension block that has one.
            const std::size_t offset = item[item.size() - 2] | item[item.size() - 1] << 8;
            if (offset >= 2 && offset - 2 + 22 <= item.size() && offset % 2 == 0) {
                ByteReader block(item, offset - 2);
                block.skip(2);
                const std::uint16_t version = block.u16();
                if (block.u32() == kFileEntryExtension && version == 3) {
                    block.skip(12);
                    std::u16string longName = block.unicodez();
                    if (block.ok() && !longName.empty())
                        name = utf16ToUtf8(longName);
                }
            }
            if (!entry.ok() || name.empty())
                return std::nullopt;
            path += '\\';
            path += name;
        }
    }
    return std::nullopt;
}

std::uint64_t toFileTime(const struct statx_timestamp& t)
{
    return fileTimeFromUnix(t.tv_sec, static_cast<long>(t.tv_nsec));
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeShellLink(const ShellLinkData& link)
{
    struct Text {
        std::uint32_t flag;
        const std::string& value;
    };
    // The order of the string data is fixed by the format.
    const Text texts[] = {
        {HasName, link.description},
        {HasWorkingDir, link.workingDirectory},
        {HasArguments, link.arguments},
        {HasIconLocation, link.iconLocation},
    };

    // Wine takes a LinkInfo's path in its own ANSI code page, but an ID list by its Unicode names.
    std::optional<std::vector<std::uint8_t>> idList;
    if (!isAscii(link.targetPath)) {
        idList = encodeIdList(link.targetPath, link.fileAttributes & 0x10);
        if (!idList)
            return std::nullopt;
    }
    std::uint32_t flags = (idList ? HasLinkTargetIDList : HasLinkInfo) | IsUnicode;
    for (const Text& t : texts)
        if (!t.value.empty())
            flags |= t.flag;

    ByteWriter w;
    w.u32(kHeaderSize);
    w.append(kLinkClsid);
    w.u32(flags);
    w.u32(link.fileAttributes);
    w.u64(link.creationTime);
    w.u64(link.accessTime);
    w.u64(link.writeTime);
    w.u32(link.fileSize);
    w.u32(static_cast<std::uint32_t>(link.iconIndex));
    w.u32(link.showCommand);
    w.u16(link.hotKey);
    w.u16(0);
    w.u32(0);
    w.u32(0);

    if (idList)
        w.append(*idList);
    else
        w.append(encodeLinkInfo(link.targetPath));

    for (const Text& t : texts) {
        if (!(flags & t.flag))
            continue;
        std::u16string text = utf8ToUtf16(t.value);
        if (text.size() > 0xFFFF)
            return std::nullopt;
        w.u16(static_cast<std::uint16_t>(text.size()));
        w.unicode(text);
    }

    w.u32(0); // the terminal block of the extra data
    return w.take();
}

std::optional<ShellLinkData> decodeShellLink(std::span<const std::uint8_t> bytes)
{
    ByteReader r(bytes);
    if (r.u32() != kHeaderSize)
        return std::nullopt;
    auto clsid = r.take(kLinkClsid.size());
    if (!r.ok() || !std::equal(clsid.begin(), clsid.end(), kLinkClsid.begin()))
        return std::nullopt;

    ShellLinkData link;
    const std::uint32_t flags = r.u32();
    link.fileAttributes = r.u32();
    link.creationTime = r.u64();
    link.accessTime = r.u64();
    link.writeTime = r.u64();
    link.fileSize = r.u32();
    link.iconIndex = static_cast<std::int32_t>(r.u32());
    link.showCommand = r.u32();
    link.hotKey = r.u16();
    r.skip(10);

    std::optional<std::string> listedPath;
    if (flags & HasLinkTargetIDList) {
        const std::uint16_t size = r.u16();
        std::span<const std::uint8_t> list = r.take(size);
        if (!r.ok())
            return std::nullopt;
        listedPath = decodeIdList(list);
    }

    if (flags & HasLinkInfo) {
        const std::size_t start = r.pos();
        const std::uint32_t size = r.u32();
        if (!r.ok() || size < 4)
            return std::nullopt;
        r.skip(size - 4);
        if (!r.ok())
            return std::nullopt;
        auto target = decodeLinkInfo(bytes.subspan(start, size));
        if (!target)
            return std::nullopt;
        link.targetPath = std::move(*target);
    } else if (listedPath) {
        link.targetPath = std::move(*listedPath);
    }

    struct Text {
        std::uint32_t flag;
        std::string* value;
    };
    std::string relativePath;
    const Text texts[] = {
        {HasName, &link.description},
        {HasRelativePath, &relativePath},
        {HasWorkingDir, &link.workingDirectory},
        {HasArguments, &link.arguments},
        {HasIconLocation, &link.iconLocation},
    };
    for (const Text& t : texts) {
        if (!(flags & t.flag))
            continue;
        const std::uint16_t count = r.u16();
        if (flags & IsUnicode) {
            *t.value = utf16ToUtf8(r.unicode(count));
        } else {
            auto chars = r.take(count);
            t.value->assign(chars.begin(), chars.end());
        }
        // Some writers count a terminating NUL as part of the string.
        if (auto nul = t.value->find('\0'); nul != std::string::npos)
            t.value->resize(nul);
    }
    if (!r.ok())
        return std::nullopt;
    return link;
}

void describeTarget(const std::filesystem::path& hostTarget, ShellLinkData& link)
{
    link.fileAttributes = 0;
    link.creationTime = link.accessTime = link.writeTime = 0;
    link.fileSize = 0;

    struct statx st {};
    if (::statx(AT_FDCWD, hostTarget.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return;

    const bool folder = S_ISDIR(st.stx_mode);
    std::uint32_t attributes = folder ? 0x10u /* directory */ : 0x20u /* archive */;
    if (!(st.stx_mode & S_IWUSR))
        attributes |= 0x01; // read-only
    if (hostTarget.filename().native().starts_with('.'))
        attributes |= 0x02; // hidden, as the machine lists such names
    link.fileAttributes = attributes;

    link.writeTime = toFileTime(st.stx_mtime);
    link.accessTime = toFileTime(st.stx_atime);
    link.creationTime = (st.stx_mask & STATX_BTIME) ? toFileTime(st.stx_btime) : link.writeTime;
    if (!folder)
        link.fileSize = static_cast<std::uint32_t>(st.stx_size); // the low 32 bits, as the format keeps
}

} // namespace machine
