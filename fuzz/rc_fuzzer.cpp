// Compiles a resource script and emits its module. A script may be rejected with a CompileError,
// nothing else: no crash, no other exception, no hang.

#include "Compiler.h"
#include "Diagnostic.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of the fuzzer's own holding the script, with the headers and images that the seed
// scripts include and embed beside it.
const fs::path& workFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "pellomarch-fuzz-rc-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        for (fs::path data : { fs::path(PELLOMARCH_RC_TEST_DATA), fs::path(PELLOMARCH_RES_DIR) }) {
            for (const auto& entry : fs::recursive_directory_iterator(data)) {
                auto target = fs::path(pattern) / fs::relative(entry.path(), data);
                if (entry.is_directory())
                    fs::create_directories(target);
                else if (!fs::exists(target))
                    fs::copy_file(entry.path(), target);
            }
        }
        return fs::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path& folder = workFolder();
    fs::path script = folder / "Fuzz.rc";
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        auto compilation = rc::compile(script, { folder / "include", folder, PELLOMARCH_AFX_DIR });
        std::string source = rc::emitModule(compilation.script, "Fuzz");
        if (source.empty())
            std::abort();
    } catch (const rc::CompileError&) {
    }
    return 0;
}
