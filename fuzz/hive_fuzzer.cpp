// Opens a hive through the hive class and walks it: every key it reaches (to a bound), their values
// and times; then sets a value in the first key below the root and reads it back. Whatever the
// bytes, nothing may crash: a hive hivex refuses is a bad file, which the program reports as
// "Error opening the registry". A change that was written must read back as it was made.
//
// Input: the hive file's bytes.

#include "machine/hive/Hive.h"
#include "machine/hive/HiveStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using machine::Hive;
using machine::HiveStore;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "hive fuzzer: %s\n", what);
    std::abort();
}

std::filesystem::path scratch()
{
    static const std::filesystem::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hive-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("no scratch folder");
        ::setenv("XDG_STATE_HOME", (pattern + "/state").c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void walk(const Hive& hive, const std::u16string& path, int depth, int& budget)
{
    if (--budget < 0 || depth > 8)
        return;
    if (!hive.hasKey(path) || !hive.keyInfo(path))
        fail(("a key listed by its parent is not there: " + std::string(path.begin(), path.end())).c_str());
    for (const machine::RegistryValue& value : hive.values(path))
        if (!hive.value(path, value.name))
            fail("a listed value is not found by its name");
    for (const std::u16string& name : hive.subkeys(path))
        walk(hive, path.empty() ? name : path + u"\\" + name, depth + 1, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int round = 0;
    const std::filesystem::path file = scratch() / ("SOFTWARE-" + std::to_string(++round));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    {
        HiveStore store(file, std::nullopt);
        HiveStore::Status status;
        std::shared_ptr<const Hive> hive = store.load(status);
        if (!hive && status != HiveStore::Status::BadFile)
            fail("a hive that cannot be read is not a bad file");
        std::optional<std::u16string> first;
        if (hive) {
            int budget = 400;
            walk(*hive, u"", 0, budget);
            first = hive->subkey(u"", 0);
        }
        const machine::RegistryValue value{u"Fuzzed", 1, {'x', 0, 0, 0}};
        bool set = false;
        HiveStore::Status changed = store.update([&](Hive& writable) {
            set = first && writable.setValue(*first, value);
            return set;
        });
        if (set && changed == HiveStore::Status::Ok) {
            std::unique_ptr<Hive> again = Hive::open(file, Hive::Mode::Read);
            const machine::RegistryValue* read = again ? again->value(*first, u"Fuzzed") : nullptr;
            if (!read || read->type != value.type || read->data != value.data)
                fail("a change that was written does not read back");
        }
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return 0;
}
