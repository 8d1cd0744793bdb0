#include "machine/live/RegistryHelperProtocol.h"

namespace machine::registry_helper {

namespace {

constexpr std::uint32_t ReadKeys = 1, ApplyChanges = 2;

class Writer {
public:
    Writer() { number(0); }
    void number(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    void text(std::u16string_view units)
    {
        number(static_cast<std::uint32_t>(units.size()));
        for (char16_t unit : units) {
            m_bytes.push_back(static_cast<char>(unit & 0xFF));
            m_bytes.push_back(static_cast<char>(unit >> 8));
        }
    }
    void bytes(const std::vector<std::uint8_t>& data)
    {
        number(static_cast<std::uint32_t>(data.size()));
        m_bytes.append(data.begin(), data.end());
    }
    std::string framed() &&
    {
        const auto size = static_cast<std::uint32_t>(m_bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[i] = static_cast<char>(size >> (8 * i));
        return std::move(m_bytes);
    }

private:
    std::string m_bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool number(std::uint32_t& out)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        out = 0;
        for (int i = 3; i >= 0; --i)
            out = (out << 8) | static_cast<unsigned char>(m_bytes[m_at + i]);
        m_at += 4;
        return true;
    }
    bool text(std::u16string& out)
    {
        std::uint32_t units = 0;
        if (!number(units) || (m_bytes.size() - m_at) / 2 < units)
            return false;
        out.resize(units);
        for (std::uint32_t i = 0; i < units; ++i)
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(m_bytes[m_at + 2 * i])
                                           | static_cast<unsigned char>(m_bytes[m_at + 2 * i + 1]) << 8);
        m_at += 2 * std::size_t(units);
        return true;
    }
    bool bytes(std::vector<std::uint8_t>& out)
    {
        std::uint32_t size = 0;
        if (!number(size) || m_bytes.size() - m_at < size)
            return false;
        out.assign(m_bytes.begin() + m_at, m_bytes.begin() + m_at + size);
        m_at += size;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

bool readKey(Reader& in, KeyAnswer& key)
{
    std::uint32_t values = 0, subkeys = 0;
    if (!in.number(key.error))
        return false;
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

std::uint32_t kindNumber(RegeditChange::Kind kind)
{
    switch (kind) {
    case RegeditChange::Kind::CreateKey: return 0;
    case RegeditChange::Kind::DeleteKey: return 1;
    case RegeditChange::Kind::SetValue: return 2;
    case RegeditChange::Kind::DeleteValue: return 3;
    }
    return 0;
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
    if (!in.number(answer.made) || !in.number(answer.error) || !in.atEnd())
        return std::nullopt;
    return answer;
}

} // namespace machine::registry_helper
