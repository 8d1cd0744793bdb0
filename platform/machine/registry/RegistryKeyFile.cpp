/*
 * Writes a key and its direct subkeys out as Wine registry text and gives that text to
 * RegistryFile::parse, so what comes back has passed the same checks as a file. A key without a
 * header becomes a section of time 0 with no lines below it.
 */
#include "machine/registry/RegistryKeyFile.h"

#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryFormat.h"

#include <string>

namespace machine {

namespace format = registry_format;

namespace {

void appendSection(std::string& text, std::u16string_view path, const std::optional<RegistryKeyInfo>& header)
{
    text += "\n[" + format::keyPath(path) + "] " + std::to_string(header ? header->written.unixSeconds : 0) + "\n";
    if (!header)
        return;
    if (header->written.fileTime)
        text += format::timeLine(header->written.fileTime);
    if (!header->className.empty())
        text += format::classLine(header->className);
}

} // namespace

std::shared_ptr<const RegistryFile> keyFileOf(const RegistryKeys& keys, std::u16string_view path, bool parentExists)
{
    std::string text = format::prologue(u"REGISTRY\\Machine", "win64");
    if (std::optional<RegistryKeyInfo> header = keys.header(path)) {
        // A section needs a path between its brackets, as the reader rejects an empty key name;
        // for the root only the subkeys are written.
        if (!path.empty()) {
            appendSection(text, path, header);
            for (const RegistryValue& value : keys.values(path))
                text += format::valueText(value);
        }
        for (const std::u16string& name : keys.subkeys(path)) {
            const std::u16string subkey = keyJoin(path, name);
            appendSection(text, subkey, keys.header(subkey));
        }
    } else if (const std::u16string_view parent = keyParent(path); parentExists && !parent.empty()) {
        appendSection(text, parent, std::nullopt);
    }
    std::optional<RegistryFile> file = RegistryFile::parse(std::move(text));
    // Null also where the reader rejects the text, such as a value name that appears twice.
    return file ? std::make_shared<const RegistryFile>(std::move(*file)) : nullptr;
}

} // namespace machine
