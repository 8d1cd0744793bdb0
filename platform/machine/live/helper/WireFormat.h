#pragma once

// The numbers, texts and byte strings of the messages between the machine layer and
// pellomarch-registry.exe (see ../RegistryHelperProtocol.h), written and read alike on both sides:
// the helper is built by another compiler, for Windows, so this header needs the standard library
// alone. Numbers are 32 bits, little endian; a text is its count of UTF-16 units and the units; a
// byte string its count and its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire_format {

constexpr std::uint32_t Magic = 0x47524D50; // "PMRG"
constexpr std::uint32_t Version = 1;
// A request's first number.
constexpr std::uint32_t ReadKeys = 1, ApplyChanges = 2;
// A change's first number.
constexpr std::uint32_t CreateKey = 0, DeleteKey = 1, SetValue = 2, DeleteValue = 3;
// The helper's exit status where it ended after waiting for a request, holding none in hand.
constexpr int EndedIdle = 3;

class Writer {
public:
    void number(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    // UTF-16 units: char16_t on the host, wchar_t under Windows.
    template <typename Unit>
    void text(const Unit* units, std::size_t size)
    {
        number(static_cast<std::uint32_t>(size));
        for (std::size_t i = 0; i < size; ++i) {
            m_bytes.push_back(static_cast<char>(units[i] & 0xFF));
            m_bytes.push_back(static_cast<char>((units[i] >> 8) & 0xFF));
        }
    }
    void bytes(const std::uint8_t* data, std::size_t size)
    {
        number(static_cast<std::uint32_t>(size));
        m_bytes.append(reinterpret_cast<const char*>(data), size);
    }
    void append(const Writer& other) { m_bytes += other.m_bytes; }
    std::string& written() { return m_bytes; }

private:
    std::string m_bytes;
};

// A read fails where the bytes left are fewer than it needs: the message is then not well formed.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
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
    template <typename Unit>
    bool text(std::basic_string<Unit>& out)
    {
        std::uint32_t units = 0;
        if (!number(units) || (m_bytes.size() - m_at) / 2 < units)
            return false;
        out.resize(units);
        for (std::uint32_t i = 0; i < units; ++i)
            out[i] = static_cast<Unit>(static_cast<unsigned char>(m_bytes[m_at + 2 * i])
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

} // namespace wire_format
