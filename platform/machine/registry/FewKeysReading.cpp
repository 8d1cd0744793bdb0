#include "machine/registry/FewKeysReading.h"

#include "machine/files/HostFile.h"
#include "machine/registry/RegistryFileKeys.h"
#include "machine/registry/RegistryText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace text = registry_text;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A key as its section line spells it: backslashes doubled, ASCII lower-cased for the comparison.
// A key of other characters is compared with the line's path decoded.
struct Wanted {
    explicit Wanted(const std::u16string& key);
    std::string ascii; // empty where the key is not all plain ASCII
    std::u16string folded;
};

Wanted::Wanted(const std::u16string& key)
    : folded(text::fold(key))
{
    for (char16_t c : folded) {
        if (c < 0x20 || c >= 0x7F || c == '[' || c == ']' || c == '"') {
            ascii.clear();
            return;
        }
        if (c == '\\')
            ascii += '\\';
        ascii += static_cast<char>(c);
    }
}

enum class Kind { Other, Key, Subkey };

// What the section line `line` ("[path] time") is to the key: the key's own, a direct subkey's,
// or neither.
Kind kindOf(std::string_view line, const Wanted& key)
{
    if (!key.ascii.empty()) {
        const std::size_t n = key.ascii.size();
        // Right after the key's length stands the path's end or a separator: most lines fail here.
        // Keys end in what sets them apart ("Run", "RunOnce"), so the rest compares from the end.
        const bool ends = line.size() >= n + 2 && line[n + 1] == ']';
        const bool goesOn = line.size() >= n + 4 && line[n + 1] == '\\' && line[n + 2] == '\\';
        if (!ends && !goesOn)
            return Kind::Other;
        for (std::size_t i = n; i-- > 0;)
            if (lower(line[i + 1]) != key.ascii[i])
                return Kind::Other;
        if (ends)
            return Kind::Key;
        const std::string_view rest = line.substr(n + 3);
        const std::size_t close = rest.find(']');
        return close != std::string_view::npos && rest.substr(0, close).find('\\') == std::string_view::npos ? Kind::Subkey : Kind::Other;
    }
    const char* p = line.data() + 1;
    std::u16string name;
    if (!text::readEscaped(p, line.data() + line.size(), ']', &name))
        return Kind::Other;
    const std::u16string folded = text::fold(name);
    if (folded == key.folded)
        return Kind::Key;
    const std::size_t n = key.folded.size();
    return folded.size() > n + 1 && folded.starts_with(key.folded) && folded[n] == u'\\' && folded.find(u'\\', n + 1) == std::u16string::npos
        ? Kind::Subkey
        : Kind::Other;
}

// The start of the next section line at or after `from`: a '[' that begins a line (no other line
// begins with one: texts hold no line ends and continued data begins with blanks).
std::size_t nextSection(std::string_view bytes, std::size_t from)
{
    for (std::size_t at = from; at < bytes.size(); ++at) {
        const void* found = std::memchr(bytes.data() + at, '[', bytes.size() - at);
        if (!found)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (at == 0 || bytes[at - 1] == '\n')
            return at;
    }
    return bytes.size();
}

// The header, the wanted sections whole, their direct subkeys' section lines; with `padded`, each
// line left out as an empty one.
std::string filtered(std::string_view bytes, const std::vector<std::u16string>& keys, bool padded)
{
    std::vector<Wanted> wanted;
    for (const std::u16string& key : keys)
        wanted.push_back(Wanted(key));
    std::string out;
    std::size_t section = nextSection(bytes, 0);
    out.append(bytes.substr(0, section));
    while (section < bytes.size()) {
        const std::size_t next = nextSection(bytes, section + 1);
        const std::string_view whole = bytes.substr(section, next - section);
        const std::string_view line = whole.substr(0, std::min(whole.find('\n') + 1, whole.size()));
        // A key's own section is kept whole, also where it is another key's subkey.
        Kind kind = Kind::Other;
        for (const Wanted& key : wanted)
            if (Kind found = kindOf(line, key); found != Kind::Other && (kind = found) == Kind::Key)
                break;
        if (kind == Kind::Key)
            out.append(whole);
        else if (kind == Kind::Subkey)
            out.append(line);
        if (padded && kind != Kind::Key)
            out.append(static_cast<std::size_t>(std::count(whole.begin() + (kind == Kind::Subkey ? line.size() : 0), whole.end(), '\n')), '\n');
        section = next;
    }
    return out;
}

} // namespace

std::string fewKeysText(std::string_view bytes, const std::vector<std::u16string>& keys, bool padded)
{
    return filtered(bytes, keys, padded);
}

namespace {

// The file's text for the parser. The file is mapped for the time of one pass over it: of a file
// of megabytes only its sections' lines are read, and nothing is copied but the lines kept.
std::string filteredFile(const std::filesystem::path& file, const std::vector<std::u16string>& keys, bool padded,
                         RegistrySource::Outcome& outcome)
{
    using Status = RegistrySource::Status;
    struct stat info {};
    const int fd = openRegularFile(file, Links::Follow, &info);
    if (fd < 0) {
        outcome = errno == ENOENT || errno == ENOTDIR
            ? RegistrySource::Outcome{ Status::Missing, file.string() + " does not exist" }
            : RegistrySource::Outcome{ Status::Failed, "cannot read " + file.string() + ": " + describeHostFileError(errno) };
        return {};
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    const int error = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        outcome = { Status::Failed, "cannot read " + file.string() + ": " + describeHostFileError(error) };
        return {};
    }
    std::string text = filtered(std::string_view(static_cast<const char*>(mapped), size), keys, padded);
    if (mapped)
        ::munmap(mapped, size);
    outcome = {};
    return text;
}

} // namespace

std::shared_ptr<const RegistryKeys> readFewKeys(const std::filesystem::path& file, const std::vector<std::u16string>& keys,
                                                RegistrySource::Outcome& outcome)
{
    std::string text = filteredFile(file, keys, false, outcome);
    if (!outcome.ok())
        return nullptr;
    std::optional<RegistryFile> parsed = RegistryFile::parseKept(std::move(text));
    if (!parsed) {
        // Read again with the lines left out as empty ones, so that the reason names the file's line.
        std::string why;
        text = filteredFile(file, keys, true, outcome);
        if (!outcome.ok())
            return nullptr;
        parsed = RegistryFile::parseKept(std::move(text), &why);
        if (!parsed) {
            outcome = { RegistrySource::Status::BadFile, "cannot read " + file.string() + (why.empty() ? "" : ": " + why) };
            return nullptr;
        }
    }
    return std::make_shared<RegistryFileKeys>(std::make_shared<const RegistryFile>(std::move(*parsed)));
}

} // namespace machine
