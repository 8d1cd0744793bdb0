#include "machine/hive/Hive.h"

#include "machine/files/FileTime.h"
#include "machine/registry/RegistryText.h"
#include "machine/text/Utf16.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <hivex.h>
#include <unordered_set>

namespace machine {

namespace {

namespace text = registry_text;

struct Freed {
    void operator()(void* p) const { std::free(p); }
};
template<typename T>
using Owned = std::unique_ptr<T, Freed>;

// hivex hands a value's type through its enum whatever number the hive holds (132, say); the
// number passes through bytes, since such a value in the enum is no value of it in C++.
std::uint32_t typeNumber(const hive_type& stored)
{
    std::uint32_t number = 0;
    std::memcpy(&number, &stored, std::min(sizeof number, sizeof stored));
    return number;
}

void setTypeNumber(hive_type& stored, std::uint32_t number)
{
    std::memcpy(&stored, &number, std::min(sizeof number, sizeof stored));
}

std::optional<std::u16string> decoded(char* utf8)
{
    Owned<char> owned(utf8);
    if (!owned)
        return std::nullopt;
    return exactUtf8ToUtf16(owned.get());
}

// The components of a path; empty ones (a doubled backslash) name nothing.
std::vector<std::u16string_view> components(std::u16string_view path)
{
    std::vector<std::u16string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t stop = std::min(path.find(u'\\', start), path.size());
        parts.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    if (path.empty())
        parts.clear();
    return parts;
}

bool validPath(std::u16string_view path)
{
    for (std::u16string_view part : components(path))
        if (part.empty() || part.size() > 255)
            return false;
    return true;
}

// A key's own name: one part of a path, so a backslash in it (a damaged hive) names no key.
bool validName(std::u16string_view name)
{
    return !name.empty() && name.find(u'\\') == std::u16string_view::npos && validPath(name);
}

std::u16string parentOf(std::u16string_view path, std::u16string_view& leaf)
{
    std::size_t slash = path.rfind(u'\\');
    leaf = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    return std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash));
}

} // namespace

std::unique_ptr<Hive> Hive::open(const std::filesystem::path& file, Mode mode)
{
    hive_h* handle = ::hivex_open(file.c_str(), mode == Mode::Write ? HIVEX_OPEN_WRITE : 0);
    if (!handle)
        return nullptr;
    return std::unique_ptr<Hive>(new Hive(handle, mode == Mode::Write));
}

Hive::Hive(hive_h* handle, bool writable)
    : m_handle(handle)
    , m_writable(writable)
{
}

Hive::~Hive()
{
    ::hivex_close(m_handle);
}

// The keys that a key's list of subkeys names, without those that would make a walk go round for
// ever (the key itself or one above it) or meet a key twice.
std::vector<Hive::Node> Hive::children(const Cached& key, std::u16string_view path) const
{
    auto damaged = [&](Damage::Kind kind) {
        if (!m_damage)
            m_damage = Damage{kind, std::u16string(path)};
    };
    std::vector<Node> out;
    // Null only for a list hivex cannot read: a key without subkeys has an empty one.
    Owned<hive_node_h> list(::hivex_node_children(m_handle, key.node));
    if (!list) {
        damaged(Damage::Kind::Unreadable);
        return out;
    }
    std::unordered_set<Node> seen;
    for (hive_node_h* c = list.get(); *c; ++c) {
        if (*c == key.node || std::find(key.above.begin(), key.above.end(), *c) != key.above.end())
            damaged(Damage::Kind::Loop);
        else if (!seen.insert(*c).second)
            damaged(Damage::Kind::Twice);
        else
            out.push_back(*c);
    }
    return out;
}

Hive::Node Hive::child(Cached& parent, std::u16string_view parentPath, std::u16string_view name) const
{
    // hivex's own lookup folds ASCII only; Windows folds every letter. A key of thousands of subkeys
    // (SOFTWARE's root) has their names read once for all the lookups below it.
    if (!parent.byName) {
        std::unordered_map<std::u16string, Node> byName;
        for (Node c : children(parent, parentPath))
            if (std::optional<std::u16string> childName = decoded(::hivex_node_name(m_handle, c)))
                byName.try_emplace(text::fold(*childName), c);
        parent.byName = std::move(byName);
    }
    auto found = parent.byName->find(text::fold(name));
    return found == parent.byName->end() ? 0 : found->second;
}

Hive::Cached* Hive::find(std::u16string_view path) const
{
    std::u16string folded = text::fold(path);
    if (auto it = m_cache.find(folded); it != m_cache.end())
        return &it->second;
    Cached found;
    if (path.empty()) {
        found.node = ::hivex_root(m_handle);
    } else if (validPath(path)) {
        std::u16string_view leaf;
        std::u16string parent = parentOf(path, leaf);
        if (Cached* above = find(parent)) {
            found.node = child(*above, parent, leaf);
            found.above = above->above;
            found.above.push_back(above->node);
        }
    }
    if (!found.node)
        return nullptr;
    return &m_cache.emplace(std::move(folded), std::move(found)).first->second;
}

bool Hive::hasKey(std::u16string_view path) const
{
    return find(path) != nullptr;
}

std::optional<RegistryKeyInfo> Hive::keyInfo(std::u16string_view path) const
{
    std::optional<RegistryKeyInfo> info = header(path);
    if (info) {
        info->subkeyCount = subkeys(path).size();
        info->valueCount = values(path).size();
    }
    return info;
}

std::optional<RegistryKeyInfo> Hive::header(std::u16string_view path) const
{
    Cached* key = find(path);
    if (!key)
        return std::nullopt;
    RegistryKeyInfo info;
    std::int64_t stamp = ::hivex_node_timestamp(m_handle, key->node);
    if (stamp > 0) {
        info.written.fileTime = static_cast<std::uint64_t>(stamp);
        info.written.unixSeconds = unixFromFileTime(info.written.fileTime);
    }
    return info;
}

std::vector<std::u16string> Hive::subkeys(std::u16string_view path) const
{
    Cached* key = find(path);
    if (!key)
        return {};
    if (!key->subkeys) {
        std::vector<std::u16string> names;
        // A name no path can hold (empty, with a backslash, too long) is of a damaged hive.
        for (Node c : children(*key, path))
            if (std::optional<std::u16string> name = decoded(::hivex_node_name(m_handle, c)); name && validName(*name))
                names.push_back(std::move(*name));
        key->subkeys = std::move(names);
    }
    return *key->subkeys;
}

std::optional<std::u16string> Hive::subkey(std::u16string_view path, std::size_t position) const
{
    Cached* key = find(path);
    if (!key)
        return std::nullopt;
    if (!key->subkeys)
        subkeys(path);
    if (position >= key->subkeys->size())
        return std::nullopt;
    return (*key->subkeys)[position];
}

std::vector<RegistryValue> Hive::readValues(Node node) const
{
    std::vector<RegistryValue> out;
    Owned<hive_value_h> values(::hivex_node_values(m_handle, node));
    if (!values)
        return out;
    for (hive_value_h* v = values.get(); *v; ++v) {
        std::optional<std::u16string> name = decoded(::hivex_value_key(m_handle, *v));
        alignas(hive_type) unsigned char type[sizeof(hive_type)] = {};
        std::size_t length = 0;
        Owned<char> data(::hivex_value_value(m_handle, *v, reinterpret_cast<hive_type*>(type), &length));
        if (!name || (!data && length))
            continue;
        RegistryValue value;
        value.name = std::move(*name);
        value.type = typeNumber(*reinterpret_cast<const hive_type*>(type));
        value.data.assign(data.get(), data.get() + length);
        out.push_back(std::move(value));
    }
    return out;
}

const std::vector<RegistryValue>& Hive::values(std::u16string_view path) const
{
    static const std::vector<RegistryValue> none;
    Cached* key = find(path);
    if (!key)
        return none;
    if (!key->values)
        key->values = readValues(key->node);
    return *key->values;
}

const RegistryValue* Hive::value(std::u16string_view path, std::u16string_view name) const
{
    std::optional<std::size_t> at = positionOf(path, name);
    return at ? &values(path)[*at] : nullptr;
}

std::optional<std::size_t> Hive::positionOf(std::u16string_view path, std::u16string_view name) const
{
    const std::vector<RegistryValue>& all = values(path);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (text::equalFolded(all[i].name, name))
            return i;
    return std::nullopt;
}

bool Hive::writeValues(Node node, const std::vector<RegistryValue>& values)
{
    std::vector<std::string> names;
    names.reserve(values.size());
    std::vector<hive_set_value> set;
    set.reserve(values.size());
    for (const RegistryValue& value : values) {
        names.push_back(utf16ToUtf8(value.name));
        set.push_back(hive_set_value{names.back().data(), hive_t_REG_NONE, value.data.size(),
                                     reinterpret_cast<char*>(const_cast<std::uint8_t*>(value.data.data()))});
        setTypeNumber(set.back().t, value.type);
    }
    bool written = ::hivex_node_set_values(m_handle, node, set.size(), set.data(), 0) == 0;
    forget();
    return written;
}

bool Hive::setValue(std::u16string_view path, RegistryValue value, std::size_t position)
{
    Cached* key = m_writable ? find(path) : nullptr;
    if (!key)
        return false;
    Node node = key->node;
    std::vector<RegistryValue> list = readValues(node);
    bool replaced = false;
    for (RegistryValue& existing : list)
        if (!replaced && text::equalFolded(existing.name, value.name)) {
            existing.type = value.type;
            existing.data = std::move(value.data);
            replaced = true;
        }
    if (!replaced)
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(position, list.size())), std::move(value));
    return writeValues(node, list);
}

bool Hive::deleteValue(std::u16string_view path, std::u16string_view name)
{
    Cached* key = m_writable ? find(path) : nullptr;
    if (!key)
        return false;
    Node node = key->node;
    std::vector<RegistryValue> list = readValues(node);
    auto gone = std::find_if(list.begin(), list.end(), [&](const RegistryValue& v) { return text::equalFolded(v.name, name); });
    if (gone == list.end())
        return false;
    list.erase(gone);
    return writeValues(node, list);
}

RegistryFile::CreateResult Hive::createKey(std::u16string_view path)
{
    if (!m_writable || path.empty() || !validPath(path))
        return RegistryFile::CreateResult::Invalid;
    if (hasKey(path))
        return RegistryFile::CreateResult::Existed;
    std::u16string_view leaf;
    std::u16string parent = parentOf(path, leaf);
    if (!parent.empty() && createKey(parent) == RegistryFile::CreateResult::Invalid)
        return RegistryFile::CreateResult::Invalid;
    Cached* above = find(parent);
    if (!above)
        return RegistryFile::CreateResult::Invalid;
    std::string name = utf16ToUtf8(leaf);
    Node added = ::hivex_node_add_child(m_handle, above->node, name.c_str());
    forget();
    return added ? RegistryFile::CreateResult::Created : RegistryFile::CreateResult::Invalid;
}

RegistryFile::DeleteResult Hive::deleteKey(std::u16string_view path)
{
    Cached* key = m_writable && !path.empty() ? find(path) : nullptr;
    if (!key)
        return RegistryFile::DeleteResult::Missing;
    if (::hivex_node_nr_children(m_handle, key->node) != 0)
        return RegistryFile::DeleteResult::HasSubkeys;
    bool deleted = ::hivex_node_delete_child(m_handle, key->node) == 0;
    forget();
    return deleted ? RegistryFile::DeleteResult::Deleted : RegistryFile::DeleteResult::Missing;
}

std::string Hive::describe(const Damage& damage)
{
    const char* how = damage.kind == Damage::Kind::Loop    ? "leads back to the key itself or to a key above it"
                    : damage.kind == Damage::Kind::Twice ? "names one key twice"
                                                         : "cannot be read";
    return (damage.key.empty() ? std::string("the root key") : "the key " + utf16ToUtf8(damage.key))
        + " is damaged: its list of subkeys " + how + ", so keys below it may be missing";
}

int Hive::commit(const std::filesystem::path& file)
{
    if (!m_writable)
        return EROFS;
    return ::hivex_commit(m_handle, file.c_str(), 0) == 0 ? 0 : (errno ? errno : EIO);
}

} // namespace machine
