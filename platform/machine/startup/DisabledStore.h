#pragma once

// Disabling without deleting. Wine ignores the StartupApproved marks of later Windows, so a
// disabled entry must leave the places that a boot or a logon reads: a value moves to the key
// Software\Pellomarch\Disabled\<place> of its own registry file, a file to the machine's folder
// of disabled files (see OpenedMachine::disabledFolder). Either keeps its name, type and bytes,
// and enable moves it back; our own keys and folders go again once they hold nothing, so that a
// disable and an enable leave the machine as it was.

#include "machine/journal/ChangeRecords.h"
#include "machine/registry/RegistryKeys.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace machine::startup {

// The place of the value `name` among its key's values where the store keeps places (nullopt where
// the key lacks it); 0 where it keeps none, whose places would cost a count through the key.
std::optional<std::size_t> placeOf(const RegistryKeys& keys, std::u16string_view key, std::u16string_view name);

// The value `name` of key `from` moved to key `to` (made where missing), placed at `position`
// there (the end where the file keeps no places); what moved, and its place in `from` (placeOf),
// or nullopt with the reason where `from` lacks it or `to` holds one of that name.
struct MovedValue {
    RegistryValue value;
    std::size_t position = 0;
};
std::optional<MovedValue> moveValue(RegistryEdit& keys, std::u16string_view from, std::u16string_view to, std::u16string_view name,
                                    std::size_t position, std::string& error);

// The key's time, where the store keeps times.
std::optional<RegistryTime> timeOf(const RegistryKeys& keys, std::u16string_view key);

// After a value went back into `key`, the key left where `moved` took it out of it: its time goes
// back to what it was before that move, where `timeThen` (the key's time before it went back) is
// still the one the move gave it, that is, where nothing else changed the key in between.
void restoreTime(RegistryEdit& keys, std::u16string_view key, const changes::ValueMoved& moved,
                 const std::optional<RegistryTime>& timeThen);

// Removes `key` and then each parent that holds nothing, as long as it lies below `ownKey` (our
// own, inclusive) or below `createdTop` (a key this program made, inclusive).
void pruneEmptyKeys(RegistryEdit& keys, std::u16string key, std::u16string_view ownKey, std::u16string_view createdTop = {});

// A file moved to a new path, its folder made where missing, flushed; false with the reason where
// that path exists. Across file systems it is copied whole, then the original goes.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

} // namespace machine::startup
