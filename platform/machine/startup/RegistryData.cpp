#include "machine/startup/RegistryData.h"

#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"

#include <cstdio>

namespace machine::startup {

namespace text = machine::registry_text;

namespace {

std::u16string units(const std::vector<std::uint8_t>& data)
{
    std::u16string out(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return out;
}

std::uint64_t littleEndian(const std::vector<std::uint8_t>& data, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = (value << 8) | data[i];
    return value;
}

} // namespace

std::string typeName(std::uint32_t type)
{
    static const char* const names[] = { "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD" };
    if (type < std::size(names))
        return names[type];
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "REG_0x%x", type);
    return buffer;
}

std::string commandOf(const machine::RegistryValue& value)
{
    switch (value.type) {
    case machine::REG_SZ:
    case machine::REG_EXPAND_SZ:
    case machine::REG_LINK: {
        std::u16string data = units(value.data);
        return text::toUtf8(std::u16string_view(data).substr(0, data.find(u'\0')));
    }
    case machine::REG_MULTI_SZ: {
        std::u16string data = units(value.data);
        std::string out;
        for (std::size_t start = 0; start < data.size();) {
            std::size_t end = std::min(data.find(u'\0', start), data.size());
            if (end == start)
                break;
            if (!out.empty())
                out += ' ';
            out += text::toUtf8(std::u16string_view(data).substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    case machine::REG_DWORD:
        if (value.data.size() == 4)
            return std::to_string(littleEndian(value.data, 4));
        break;
    case machine::REG_QWORD:
        if (value.data.size() == 8)
            return std::to_string(littleEndian(value.data, 8));
        break;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : value.data) {
        if (!out.empty())
            out += ',';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> textData(std::string_view utf8)
{
    std::u16string units = text::toUtf16(utf8);
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * 2 + 2);
    for (char16_t c : units) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string nameOf(const machine::RegistryValue& value) { return text::toUtf8(value.name); }

std::optional<std::string> textOf(const machine::RegistryValue& value)
{
    if (value.type != machine::REG_SZ && value.type != machine::REG_EXPAND_SZ)
        return std::nullopt;
    return commandOf(value);
}

} // namespace machine::startup
