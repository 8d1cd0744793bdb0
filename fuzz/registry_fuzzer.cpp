// Parses a registry file, changes it, writes it and parses it again. What was parsed must come back
// byte for byte; after the change the file must parse to exactly the content the change left in
// memory, and writing that parse again must give the same bytes.
//
// Input: [operation] [type] [name length] [data length] name data, then the file itself.

#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using machine::RegistryFile;
using machine::RegistryValue;
namespace text = machine::registry_text;

[[noreturn]] void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "registry fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

struct KeyContent {
    std::u16string className;
    std::vector<std::u16string> subkeys;
    std::vector<RegistryValue> values;
    bool operator==(const KeyContent& other) const
    {
        if (className != other.className || subkeys != other.subkeys || values.size() != other.values.size())
            return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].name != other.values[i].name || values[i].type != other.values[i].type || values[i].data != other.values[i].data)
                return false;
        return true;
    }
};

// Every key below the root, by folded path. Bounded so that a file of many keys stays quick.
std::map<std::u16string, KeyContent> contentOf(const RegistryFile& file)
{
    std::map<std::u16string, KeyContent> all;
    std::vector<std::u16string> pending{ u"" };
    while (!pending.empty() && all.size() < 2000) {
        std::u16string path = pending.back();
        pending.pop_back();
        KeyContent key;
        if (auto info = file.keyInfo(path))
            key.className = info->className;
        key.subkeys = file.subkeys(path);
        auto values = file.values(path);
        key.values.assign(values.begin(), values.end());
        for (const auto& name : key.subkeys)
            pending.push_back(path.empty() ? name : path + u"\\" + name);
        all.emplace(text::fold(path), std::move(key));
    }
    return all;
}

std::vector<std::uint8_t> utf16Data(std::string_view utf8, int terminators)
{
    std::vector<std::uint8_t> data;
    for (char16_t c : text::toUtf16(utf8)) {
        data.push_back(static_cast<std::uint8_t>(c));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.insert(data.end(), static_cast<std::size_t>(2 * terminators), 0);
    return data;
}

RegistryValue makeValue(std::uint8_t typeChoice, std::string_view name, std::string_view bytes)
{
    RegistryValue value;
    value.name = text::toUtf16(name);
    switch (typeChoice % 6) {
    case 0: value.type = 1; value.data = utf16Data(bytes, 1); break;
    case 1: value.type = 2; value.data = utf16Data(bytes, 1); break;
    case 2: value.type = 7; value.data = utf16Data(bytes, 2); break;
    case 3: value.type = 4; value.data.assign(bytes.begin(), bytes.end()); value.data.resize(4); break;
    case 4: value.type = 3; value.data.assign(bytes.begin(), bytes.end()); break;
    default: value.type = typeChoice; value.data.assign(bytes.begin(), bytes.end()); break;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t operation = input[0], typeChoice = input[1];
    std::size_t nameLength = input[2], dataLength = input[3];
    if (4 + nameLength + dataLength > size)
        return 0;
    const char* chars = reinterpret_cast<const char*>(input);
    std::string_view name(chars + 4, nameLength);
    std::string_view data(chars + 4 + nameLength, dataLength);
    std::string bytes(chars + 4 + nameLength + dataLength, size - 4 - nameLength - dataLength);

    auto file = RegistryFile::parse(bytes);
    if (!file)
        return 0;
    std::string unchanged = file->serialize();
    if (unchanged != bytes)
        fail("an unchanged file is not written back as it was read", unchanged);
    std::string joined;
    for (auto piece : file->pieces())
        joined += piece;
    if (joined != unchanged || file->serializedSize() != unchanged.size())
        fail("pieces or size disagree with serialize()");

    std::vector<std::u16string> keys;
    for (const auto& [folded, key] : contentOf(*file))
        keys.push_back(folded);
    std::u16string key = keys[(operation / 4) % keys.size()];
    RegistryValue value = makeValue(typeChoice, name, data);
    auto time = machine::RegistryTime{ 1700000000 + operation, 0 };

    switch (operation % 4) {
    case 0: // set a value, new or replacing one of the same name
        if (!file->setValue(key, value, time) && file->keyInfo(key) && !key.empty())
            fail("setValue refused an existing key");
        break;
    case 1: { // delete the value that the data length picks
        auto values = file->values(key);
        if (values.empty())
            return 0;
        std::u16string victim = values[dataLength % values.size()].name;
        if (!file->deleteValue(key, victim, time))
            fail("deleteValue refused a listed value");
        if (file->value(key, victim))
            fail("a deleted value is still there");
        break;
    }
    case 2: { // a new key below this one, holding the value
        std::u16string path = (key.empty() ? u"" : key + u"\\") + text::toUtf16(data);
        if (file->createKey(path, value.name, time) == RegistryFile::CreateResult::Invalid)
            return 0;
        if (!file->setValue(path, value, time))
            fail("setValue refused a key just created");
        break;
    }
    default: { // delete a key without subkeys
        if (key.empty())
            return 0;
        auto result = file->deleteKey(key, time);
        if (result == RegistryFile::DeleteResult::Deleted && file->hasKey(key))
            fail("a deleted key is still there");
        break;
    }
    }

    auto expected = contentOf(*file);
    std::string written = file->serialize();
    std::string error;
    auto again = RegistryFile::parse(written, &error);
    if (!again)
        fail("a written file does not parse", error + "\n" + written);
    if (contentOf(*again) != expected)
        fail("a written file parses to other content", written);
    if (again->serialize() != written)
        fail("a reparsed file is not written back as it was read", written);
    return 0;
}
