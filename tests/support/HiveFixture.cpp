#include "HiveFixture.h"

#include <cstring>
#include <fstream>
#include <hivex.h>
#include <stdexcept>

namespace testing_support {

namespace {

constexpr std::size_t BlockSize = 4096;

void put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& out, std::uint64_t v)
{
    put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// A used cell: its size, negative, then the content padded to a multiple of 8.
std::string cell(const std::string& content)
{
    std::size_t size = (4 + content.size() + 7) & ~std::size_t(7);
    std::string out;
    put32(out, static_cast<std::uint32_t>(-static_cast<std::int32_t>(size)));
    out += content;
    out.append(size - 4 - content.size(), '\0');
    return out;
}

std::string securityCell(std::uint32_t self)
{
    // A self-relative security descriptor with no owner, group or lists.
    std::string descriptor;
    descriptor += '\1';
    descriptor += '\0';
    put16(descriptor, 0x8000);
    for (int i = 0; i < 4; ++i)
        put32(descriptor, 0);
    std::string sk = "sk";
    put16(sk, 0);
    put32(sk, self); // the list of security cells: only this one
    put32(sk, self);
    put32(sk, 1);    // used by one key
    put32(sk, static_cast<std::uint32_t>(descriptor.size()));
    return cell(sk + descriptor);
}

std::string rootKeyCell(const std::string& name, std::uint32_t security)
{
    std::string nk = "nk";
    put16(nk, 0x2C);   // the hive's root, not deletable, name in ASCII
    put64(nk, 0);      // written
    put32(nk, 0);
    put32(nk, 0);      // parent
    put32(nk, 0);      // subkeys, stable and volatile
    put32(nk, 0);
    put32(nk, 0xFFFFFFFF); // their lists
    put32(nk, 0xFFFFFFFF);
    put32(nk, 0);          // values
    put32(nk, 0xFFFFFFFF); // their list
    put32(nk, security);
    put32(nk, 0xFFFFFFFF); // class
    for (int i = 0; i < 5; ++i)
        put32(nk, 0);      // longest names and data, work
    put16(nk, static_cast<std::uint16_t>(name.size()));
    put16(nk, 0);
    return cell(nk + name);
}

std::uint32_t checksum(const std::string& base)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 508; i += 4)
        sum ^= static_cast<std::uint32_t>(static_cast<unsigned char>(base[i]) | static_cast<unsigned char>(base[i + 1]) << 8
                                          | static_cast<unsigned char>(base[i + 2]) << 16
                                          | static_cast<std::uint32_t>(static_cast<unsigned char>(base[i + 3])) << 24);
    return sum;
}

} // namespace

std::string emptyHive(const std::string& rootName)
{
    constexpr std::uint32_t BinHeader = 0x20;
    const std::string sk = securityCell(BinHeader);
    const std::uint32_t root = BinHeader + static_cast<std::uint32_t>(sk.size());
    const std::string nk = rootKeyCell(rootName, BinHeader);

    std::string bin = "hbin";
    put32(bin, 0);         // offset of the bin
    put32(bin, BlockSize); // its size
    put64(bin, 0);
    put64(bin, 0);         // time stamp
    put32(bin, 0);
    bin += sk + nk;
    const std::uint32_t free = static_cast<std::uint32_t>(BlockSize - bin.size());
    put32(bin, free); // a free cell: positive size
    bin.resize(BlockSize, '\0');

    std::string base = "regf";
    put32(base, 1);   // primary sequence number
    put32(base, 1);   // secondary: equal, so the hive is clean
    put64(base, 0);   // written
    put32(base, 1);   // format 1.3
    put32(base, 3);
    put32(base, 0);   // a primary file
    put32(base, 1);   // in memory as on disk
    put32(base, root);
    put32(base, BlockSize); // the bins' size
    put32(base, 1);
    for (char c : std::string("SOFTWARE")) {
        base += c;
        base += '\0';
    }
    base.resize(BlockSize, '\0');
    std::string sum;
    put32(sum, checksum(base));
    base.replace(508, 4, sum);
    return base + bin;
}

void writeEmptyHive(const std::filesystem::path& file, const std::string& rootName)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << emptyHive(rootName);
}

void markDirty(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    in.close();
    if (bytes.size() < BlockSize)
        throw std::runtime_error(file.string() + " is no hive");
    std::string secondary = bytes.substr(4, 4);
    secondary[0] = static_cast<char>(secondary[0] - 1);
    bytes.replace(8, 4, secondary);
    std::string sum;
    put32(sum, checksum(bytes));
    bytes.replace(508, 4, sum);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::uint8_t> registryText(const std::string& utf8)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code = c;
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (length > 1) {
            code = c & (0x3F >> (length - 1));
            for (std::size_t j = 1; j < length && i + j < utf8.size(); ++j)
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
        }
        i += length;
        auto unit = [&](char16_t u) {
            out.push_back(static_cast<std::uint8_t>(u & 0xFF));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        if (code >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(code));
        }
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

HiveEntry textEntry(std::string key, std::string name, const std::string& text)
{
    return HiveEntry{std::move(key), std::move(name), 1, registryText(text)};
}

bool fillHive(const std::filesystem::path& file, const std::vector<HiveEntry>& entries)
{
    hive_h* h = hivex_open(file.c_str(), HIVEX_OPEN_WRITE);
    if (!h)
        return false;
    bool ok = true;
    for (const HiveEntry& entry : entries) {
        hive_node_h node = hivex_root(h);
        std::size_t start = 0;
        while (ok && start < entry.key.size()) {
            std::size_t stop = std::min(entry.key.find('\\', start), entry.key.size());
            std::string part = entry.key.substr(start, stop - start);
            start = stop + 1;
            hive_node_h next = hivex_node_get_child(h, node, part.c_str());
            if (!next)
                next = hivex_node_add_child(h, node, part.c_str());
            ok = next != 0;
            node = next;
        }
        if (ok && !(entry.name.empty() && entry.data.empty())) {
            hive_set_value value{const_cast<char*>(entry.name.c_str()), hive_t_REG_NONE, entry.data.size(),
                                 reinterpret_cast<char*>(const_cast<std::uint8_t*>(entry.data.data()))};
            // A type beyond hivex's enum is no value of it in C++: it goes in as bytes.
            std::memcpy(&value.t, &entry.type, sizeof entry.type);
            ok = hivex_node_set_value(h, node, &value, 0) == 0;
        }
    }
    ok = ok && hivex_commit(h, nullptr, 0) == 0;
    hivex_close(h);
    return ok;
}

namespace {

// A hive's bytes, and hivex's handle of a key, which is the offset of its cell in the file.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t keyOffset(const std::filesystem::path& file, const std::string& key)
{
    hive_h* h = hivex_open(file.c_str(), 0);
    if (!h)
        throw std::runtime_error("hivex cannot open " + file.string());
    hive_node_h node = hivex_root(h);
    for (std::size_t start = 0; node && start < key.size();) {
        std::size_t stop = std::min(key.find('\\', start), key.size());
        node = hivex_node_get_child(h, node, key.substr(start, stop - start).c_str());
        start = stop + 1;
    }
    hivex_close(h);
    if (!node)
        throw std::runtime_error("no key " + key + " in " + file.string());
    return node;
}

std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

void set32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    std::string le;
    put32(le, v);
    bytes.replace(at, 4, le);
}

// Cells are addressed from the first bin, which follows the 4 KiB header; a key's cell holds its
// size, "nk", and at 0x20 the cell of its list of subkeys.
constexpr std::size_t BinsStart = BlockSize;
constexpr std::size_t SubkeyListField = 0x20;

std::size_t subkeyList(const std::string& bytes, std::size_t key)
{
    return get32(bytes, key + SubkeyListField) + BinsStart;
}

} // namespace

void pointSubkeyAt(const std::filesystem::path& file, const std::string& key, const std::string& subkey,
                   const std::string& target)
{
    const std::size_t from = keyOffset(file, key.empty() ? subkey : key + "\\" + subkey);
    const std::size_t to = keyOffset(file, target);
    std::string bytes = bytesOf(file);
    const std::size_t list = subkeyList(bytes, keyOffset(file, key));
    // "lf" and "lh" lists pair each key with a hash of its name; "li" lists hold the keys alone.
    const std::string kind = bytes.substr(list + 4, 2);
    const std::size_t stride = kind == "li" ? 4 : 8;
    const std::size_t count = static_cast<unsigned char>(bytes[list + 6]) | static_cast<unsigned char>(bytes[list + 7]) << 8;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = list + 8 + i * stride;
        if (get32(bytes, entry) + BinsStart == from) {
            set32(bytes, entry, static_cast<std::uint32_t>(to - BinsStart));
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            return;
        }
    }
    throw std::runtime_error("the list of " + key + "'s subkeys holds no " + subkey);
}

void makeSubkeyListHoldItself(const std::filesystem::path& file, const std::string& key)
{
    std::string bytes = bytesOf(file);
    const std::size_t list = subkeyList(bytes, keyOffset(file, key));
    // An "ri" of one entry takes 12 bytes; every list of at least one key has room for it.
    bytes.replace(list + 4, 4, std::string("ri\1\0", 4));
    set32(bytes, list + 8, static_cast<std::uint32_t>(list - BinsStart));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void makeWindowsInstallation(const std::filesystem::path& root, const std::vector<HiveEntry>& entries,
                             const std::string& windowsName)
{
    const std::filesystem::path software = root / windowsName / "System32" / "config" / "SOFTWARE";
    writeEmptyHive(software);
    std::vector<HiveEntry> all{HiveEntry{RunKey, "", 1, {}}};
    all.insert(all.end(), entries.begin(), entries.end());
    if (!fillHive(software, all))
        throw std::runtime_error("hivex could not fill " + software.string());
}

} // namespace testing_support
