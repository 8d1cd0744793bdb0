#pragma once

// The names of the keys this program reads and writes, each spelt once. Paths are relative to the
// root of the file that holds them, as RegistryFile and the registry sources take them.

#include <string>
#include <string_view>

namespace machine::known_keys {

// The programs' keys, below the root of system.reg, user.reg and a profile's NTUSER.DAT (the
// SOFTWARE hive's root is this key itself).
inline constexpr std::u16string_view Software = u"Software";

// Where 64-bit Windows keeps the keys of 32-bit programs, below Software of the machine's file.
inline constexpr std::u16string_view Wow6432Node = u"Wow6432Node";

// The programs' common key below Software, of either file; its Run, RunOnce, RunServices ...
inline constexpr std::u16string_view CurrentVersion = u"Microsoft\\Windows\\CurrentVersion";
// Below CurrentVersion: the folders Wine's boot and Explorer take for the user's Start Menu and
// StartUp folder.
inline constexpr std::u16string_view ShellFolders = u"Explorer\\Shell Folders";
// Below CurrentVersion: what the machine's or the user's policy adds to a logon.
inline constexpr std::u16string_view PoliciesRun = u"Policies\\Explorer\\Run";

// The classes of HKEY_CLASSES_ROOT, below the machine's root.
inline constexpr std::u16string_view Classes = u"Software\\Classes";

// The control set Wine's system.reg keeps, below its root.
inline constexpr std::u16string_view CurrentControlSet = u"System\\CurrentControlSet";
// The environment of every process, below a control set (CurrentControlSet in Wine's file,
// ControlSet00N in a SYSTEM hive).
inline constexpr std::u16string_view Environment = u"Control\\Session Manager\\Environment";

// This program's own key, below Software.
inline constexpr std::u16string_view Pellomarch = u"Pellomarch";
// Where this program keeps what it disabled, below Software; a place's id follows.
inline constexpr std::u16string_view PellomarchDisabled = u"Pellomarch\\Disabled";

// Joins key paths with the separator.
inline std::u16string join(std::u16string_view a, std::u16string_view b)
{
    std::u16string out(a);
    out += u'\\';
    out += b;
    return out;
}

} // namespace machine::known_keys
