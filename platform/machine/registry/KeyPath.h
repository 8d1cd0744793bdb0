#pragma once

// Key paths as every registry of the machine spells them: relative to the registry's root,
// components separated by a single backslash, the root itself empty.

#include <string>
#include <string_view>

namespace machine {

// The key that holds `path`: empty for a key at the top (and for the root).
inline std::u16string_view keyParent(std::u16string_view path)
{
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// The subkey `name` of the key at `path`.
inline std::u16string keyJoin(std::u16string_view path, std::u16string_view name)
{
    std::u16string out;
    out.reserve(path.size() + 1 + name.size());
    out.append(path);
    if (!path.empty())
        out += u'\\';
    out.append(name);
    return out;
}

} // namespace machine
