#pragma once

// One key of a registry that does not keep Wine's text (a hive, a server's copy) as a registry file
// of its own, so that the registry functions read every source through one kind of file.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryKeys.h"

#include <memory>
#include <string_view>

namespace machine {

// The key at `path` of `keys` with its values, class and time, and its direct subkeys as keys of
// their class and time without values; where the key is missing, its parent as an empty key where
// `parentExists`. The root's own values are left out (no section can hold them); null where a name
// cannot be written as Wine's text holds it.
std::shared_ptr<const RegistryFile> keyFileOf(const RegistryKeys& keys, std::u16string_view path, bool parentExists);

} // namespace machine
