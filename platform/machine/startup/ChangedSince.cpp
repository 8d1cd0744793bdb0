#include "machine/startup/ChangedSince.h"

#include "machine/files/ContentDigest.h"
#include "machine/files/FileMove.h"
#include "machine/files/HostFile.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/RegistryData.h"

#include <algorithm>
#include <sys/stat.h>

namespace machine::startup {

namespace text = registry_text;
using namespace changes;

namespace {

constexpr std::size_t MaxShownText = 200;
constexpr std::size_t MaxComparedFile = 64u << 20;
const char Unchanged[] = "; nothing was changed";

// What a value holds, for a message: its text where it is a short one, else its type.
std::string described(const RegistryValue& value)
{
    std::optional<std::string> shown = textOf(value);
    if (shown && shown->size() <= MaxShownText)
        return "\"" + *shown + "\"";
    return typeName(value.type) + " data";
}

bool holds(const RegistryValue& value, std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    return value.type == type && value.data == data;
}

bool isThere(const std::filesystem::path& file)
{
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0;
}

Verdict refused(std::string why) { return { Verdict::Refused, std::move(why) + Unchanged }; }

} // namespace

Verdict changedSince(const RegistryKeys& keys, const ValueRemoved& c)
{
    std::optional<RegistryValue> now = keys.value(text::toUtf16(c.key), text::toUtf16(c.name));
    if (!now)
        return {};
    if (holds(*now, c.type, c.data))
        return { Verdict::AsUndoLeaves, {} };
    return refused("a value " + c.name + " is in " + c.key + " again (it holds " + described(*now) + "); remove it first");
}

Verdict changedSince(const RegistryKeys& keys, const ValueAdded& c)
{
    std::optional<RegistryValue> now = keys.value(text::toUtf16(c.key), text::toUtf16(c.name));
    if (!now)
        return { Verdict::AsUndoLeaves, {} };
    // An older record keeps no data: its value is taken as the add left it.
    if (c.type && !holds(*now, *c.type, c.data))
        return refused("the value " + c.name + " in " + c.key + " was changed since it was added (it holds " + described(*now)
                       + " now); set it back or remove it first");
    return {};
}

Verdict changedSince(const RegistryKeys& keys, const ValueMoved& c)
{
    const std::u16string name = text::toUtf16(c.name);
    std::optional<RegistryValue> moved = keys.value(text::toUtf16(c.to), name);
    std::optional<RegistryValue> back = keys.value(text::toUtf16(c.from), name);
    if (!moved) {
        if (back && (!c.type || holds(*back, *c.type, c.data)))
            return { Verdict::AsUndoLeaves, {} };
        return refused("the value " + c.name + " is no longer in " + c.to);
    }
    if (c.type && !holds(*moved, *c.type, c.data))
        return refused("the value " + c.name + " in " + c.to + " was changed since it was moved there (it holds " + described(*moved)
                       + " now)");
    if (back)
        return refused("a value " + c.name + " is in " + c.from + " again (it holds " + described(*back) + "); remove it first");
    return {};
}

Verdict changedSince(const FileRemoved& c)
{
    if (!isThere(c.file))
        return {};
    std::optional<std::string> bytes = readHostFile(c.file, MaxComparedFile, Links::Refuse);
    if (bytes && std::equal(bytes->begin(), bytes->end(), c.bytes.begin(), c.bytes.end()))
        return { Verdict::AsUndoLeaves, {} };
    return refused(c.file.string() + " exists again; remove it first");
}

Verdict changedSince(const FileAdded& c)
{
    if (!isThere(c.file))
        return { Verdict::AsUndoLeaves, {} };
    if (!c.digest.empty() && fileDigest(c.file) != c.digest)
        return refused(c.file.string() + " was changed since it was added; set it back or remove it first");
    return {};
}

Verdict changedSince(const FileMoved& c)
{
    if (!isThere(c.to)) {
        if (isThere(c.from) && (c.digest.empty() || fileDigest(c.from) == c.digest))
            return { Verdict::AsUndoLeaves, {} };
        return refused(c.to.string() + " is gone");
    }
    if (!c.digest.empty() && fileDigest(c.to) != c.digest)
        return refused(c.to.string() + " was changed since it was moved there");
    // The same bytes at both places are a move that was cut short: taking it back finishes it.
    if (isThere(c.from) && !sameFileBytes(c.from, c.to))
        return refused(c.from.string() + " exists again; remove it first");
    return {};
}

} // namespace machine::startup
