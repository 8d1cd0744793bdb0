/*
 * Default ways to hand out a key as a file and to remove a value, both built on the read() and
 * update() of the concrete source. A key file takes one reading, or a second when the first shows
 * neither the key nor its parent. A removal runs as an edit that reports through the caller's
 * Removal.
 */
#include "machine/registry/RegistrySource.h"

#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryKeyFile.h"

namespace machine {

std::shared_ptr<const RegistryFile> RegistrySource::keyFile(std::u16string_view path, bool, Outcome& outcome)
{
    const std::u16string key(path);
    std::shared_ptr<const RegistryKeys> keys = read({ key }, outcome);
    if (!keys)
        return nullptr;
    bool parentExists = true;
    if (!key.empty() && !keys->hasKey(key)) {
        // A source that fetched the key alone is asked for its parent.
        const std::u16string parent(keyParent(key));
        // An empty parent stands for the root, which needs no lookup.
        parentExists = parent.empty() || keys->hasKey(parent);
        if (!parentExists) {
            std::shared_ptr<const RegistryKeys> above = read({ parent }, outcome);
            if (!above)
                return nullptr;
            parentExists = above->hasKey(parent);
        }
    }
    std::shared_ptr<const RegistryFile> made = keyFileOf(*keys, key, parentExists);
    if (!made)
        outcome = { Status::BadFile, "cannot read " + file().string() + ": a key name that no path can hold" };
    return made;
}

bool RegistrySource::writableAt(std::u16string_view) { return !writeRefusal(); }

RegistrySource::Outcome RegistrySource::removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                                                    const RegistryFile*, const RegistryFile::Key*)
{
    // Cleared first, so that an update that fails before its edit runs reports nothing found or
    // removed.
    removal = {};
    const std::u16string key(path);
    Outcome outcome = update({ key }, [&](RegistryEdit& edit) {
        removal.keyFound = edit.hasKey(key);
        removal.removed = removal.keyFound && edit.deleteValue(key, name);
        return removal.removed;
    });
    // Declined here means that the edit removed nothing; `removal` tells why, so the caller gets
    // Ok.
    return outcome.status == Status::Declined ? Outcome{} : outcome;
}

} // namespace machine
