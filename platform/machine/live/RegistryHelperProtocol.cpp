/*
 * Turns registry reads and changes into length-prefixed byte strings, and turns the replies back
 * into structs. Both request builders fill a Writer field by field and take the finished message
 * from framed(). The parsers walk a Reader over the bytes in the same fixed order and give up at
 * the first field that fails or when bytes are left over. Nothing is kept between calls, so the
 * caller must remember which request an answer belongs to.
 */
#include "machine/live/RegistryHelperProtocol.h"

#include "machine/live/helper/WireFormat.h"

namespace machine::registry_helper {

namespace {

using wire_format::ApplyChanges;
using wire_format::ReadKeys;
using wire_format::Reader;

// A message with its byte count before it.
class Writer : public wire_format::Writer {
public:
    // Holds four bytes open for the count, which framed() fills in once the length is known.
    Writer() { number(0); }
    void text(std::u16string_view units) { wire_format::Writer::text(units.data(), units.size()); }
    void bytes(const std::vector<std::uint8_t>& data) { wire_format::Writer::bytes(data.data(), data.size()); }
    using wire_format::Writer::number;
    std::string framed() &&
    {
        std::string& message = written();
        // The count leaves out its own four bytes: a read of no paths is 12 bytes long and says 8.
        const auto size = static_cast<std::uint32_t>(message.size() - 4);
        for (int i = 0; i < 4; ++i)
            message[i] = static_cast<char>(size >> (8 * i));
        return std::move(message);
    }
};

bool readKey(Reader& in, KeyAnswer& key)
{
    std::uint32_t values = 0, subkeys = 0;
    if (!in.number(key.error))
        return false;
    // A key with an error has no counts after it, so reading on would eat the next key's answer.
    // True means well formed, not found.
    if (key.error != 0)
        return true;
    if (!in.number(values))
        return false;
    for (std::uint32_t i = 0; i < values; ++i) {
        RegistryValue value;
        if (!in.text(value.name) || !in.number(value.type) || !in.bytes(value.data))
            return false;
        key.values.push_back(std::move(value));
    }
    if (!in.number(subkeys))
        return false;
    for (std::uint32_t i = 0; i < subkeys; ++i) {
        std::u16string name;
        if (!in.text(name))
            return false;
        key.subkeys.push_back(std::move(name));
    }
    return true;
}

// Mapped by name, so reordering RegeditChange::Kind cannot change the numbers sent.
std::uint32_t kindNumber(RegeditChange::Kind kind)
{
    switch (kind) {
    case RegeditChange::Kind::CreateKey: return wire_format::CreateKey;
    case RegeditChange::Kind::DeleteKey: return wire_format::DeleteKey;
    case RegeditChange::Kind::SetValue: return wire_format::SetValue;
    case RegeditChange::Kind::DeleteValue: return wire_format::DeleteValue;
    }
    return wire_format::CreateKey;
}

} // namespace

bool isHello(std::string_view bytes)
{
    Reader in(bytes);
    std::uint32_t magic = 0, version = 0;
    return in.number(magic) && in.number(version) && in.atEnd() && magic == Magic && version == Version;
}

std::string readRequest(const std::vector<std::u16string>& paths)
{
    Writer out;
    out.number(ReadKeys);
    out.number(static_cast<std::uint32_t>(paths.size()));
    for (const std::u16string& path : paths)
        out.text(path);
    return std::move(out).framed();
}

std::string applyRequest(const std::vector<RegeditChange>& changes)
{
    Writer out;
    out.number(ApplyChanges);
    out.number(static_cast<std::uint32_t>(changes.size()));
    for (const RegeditChange& change : changes) {
        out.number(kindNumber(change.kind));
        out.text(change.key);
        // Fields carry no tags, so what is written here must match exactly what the kind calls
        // for.
        if (change.kind == RegeditChange::Kind::SetValue || change.kind == RegeditChange::Kind::DeleteValue)
            out.text(change.value.name);
        if (change.kind == RegeditChange::Kind::SetValue) {
            out.number(change.value.type);
            out.bytes(change.value.data);
        }
    }
    return std::move(out).framed();
}

std::optional<std::vector<KeyAnswer>> parseReadAnswer(std::string_view bytes, std::size_t count)
{
    Reader in(bytes);
    std::vector<KeyAnswer> keys(count);
    // Answers carry no paths: the first belongs to the first path requested, and so on.
    for (KeyAnswer& key : keys)
        if (!readKey(in, key))
            return std::nullopt;
    if (!in.atEnd())
        return std::nullopt;
    return keys;
}

std::optional<ApplyAnswer> parseApplyAnswer(std::string_view bytes)
{
    Reader in(bytes);
    ApplyAnswer answer;
    // With changes made in order, `made` is also the index of the failed one: made 1 with an error
    // means changes[1] failed.
    if (!in.number(answer.made) || !in.number(answer.error) || !in.atEnd())
        return std::nullopt;
    return answer;
}

} // namespace machine::registry_helper
