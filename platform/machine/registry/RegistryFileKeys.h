/*
 * Two thin adapters that pass interface calls on to a RegistryFile and turn its result types into
 * the bools and optionals the interfaces return. The reading adapter shares ownership of a const
 * file; the editing one borrows a mutable file by reference, so an edit lands in the caller's
 * object at once and later reads through the adapter see it. Where the file's method wants a Key,
 * both look the path up afresh, so no Key is held across an edit that creates or deletes keys.
 */
#pragma once

// Wine's registry text, as it is read (RegistryFileKeys) and as it is changed (RegistryFileEdit),
// with the faces of RegistryKeys and RegistryEdit.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryKeys.h"

#include <memory>

namespace machine {

// A RegistryFile, kept alive, with the face of RegistryKeys.
class RegistryFileKeys final : public RegistryKeys {
public:
    // The pointer must not be null, as the lookups dereference it unchecked.
    explicit RegistryFileKeys(std::shared_ptr<const RegistryFile> file)
        : m_file(std::move(file))
    {
    }

    const RegistryFile& file() const { return *m_file; }
    bool hasKey(std::u16string_view path) const override { return m_file->hasKey(path); }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override { return m_file->subkeys(path); }
    std::vector<RegistryValue> values(std::u16string_view path) const override { return m_file->values(path); }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        return m_file->value(path, name);
    }
    std::optional<RegistryKeyInfo> header(std::u16string_view path) const override
    {
        // A missing key and a malformed one both give nullopt. The subkeyCount of the result stays
        // 0, because info() leaves out the count that would need every key read.
        const RegistryFile::Key key = m_file->key(path);
        return key.present() ? std::optional(m_file->info(key)) : std::nullopt;
    }
    bool hasValues(std::u16string_view path) const override { return m_file->valueCount(m_file->key(path)) > 0; }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        return m_file->positionOf(m_file->key(path), name);
    }
    bool keepsPlaces() const override { return true; }
    // A copy of this pointer keeps the file alive after the adapter is gone; the reference from
    // file() does not.
    const std::shared_ptr<const RegistryFile>& shared() const { return m_file; }

private:
    std::shared_ptr<const RegistryFile> m_file;
};

// A RegistryFile with that face; the edits stamp the keys they change with `time`.
class RegistryFileEdit final : public RegistryEdit {
public:
    // The default time is taken once, at construction, so all values and keys changed through one
    // object get the same stamp. The file must outlive this object.
    explicit RegistryFileEdit(RegistryFile& file, RegistryTime time = RegistryTime::now())
        : m_file(file)
        , m_time(time)
    {
    }

    bool hasKey(std::u16string_view path) const override { return m_file.hasKey(path); }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override { return m_file.subkeys(path); }
    std::vector<RegistryValue> values(std::u16string_view path) const override { return m_file.values(path); }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        return m_file.value(path, name);
    }
    bool hasValues(std::u16string_view path) const override { return m_file.valueCount(m_file.key(path)) > 0; }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        return m_file.positionOf(m_file.key(path), name);
    }
    bool keepsPlaces() const override { return true; }
    std::optional<RegistryKeyInfo> header(std::u16string_view path) const override
    {
        const RegistryFile::Key key = m_file.key(path);
        return key.present() ? std::optional(m_file.info(key)) : std::nullopt;
    }
    bool setValue(std::u16string_view path, RegistryValue value, std::size_t position) override
    {
        return m_file.setValue(path, std::move(value), m_time, position);
    }
    // Takes the caller's time instead of m_time, so that an earlier stamp can be put back.
    bool setTime(std::u16string_view path, RegistryTime time) override { return m_file.setTime(path, time); }
    bool deleteValue(std::u16string_view path, std::u16string_view name) override
    {
        return m_file.deleteValue(path, name, m_time);
    }
    bool createKey(std::u16string_view path) override { return createKeyOfClass(path, u""); }
    bool createKeyOfClass(std::u16string_view path, std::u16string_view className) override
    {
        // A key that already exists counts as success; only an invalid result gives false.
        return m_file.createKey(path, className, m_time) != RegistryFile::CreateResult::Invalid;
    }
    bool deleteKey(std::u16string_view path) override
    {
        // False stands for a missing key and also for one that still has subkeys, so a tree has to
        // be deleted from its leaves up.
        return m_file.deleteKey(path, m_time) == RegistryFile::DeleteResult::Deleted;
    }

private:
    RegistryFile& m_file;
    RegistryTime m_time;
};

} // namespace machine
