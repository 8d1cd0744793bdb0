#include "PrefixCopy.h"

#include "Shell.h"

#include <stdexcept>

namespace fleet_testing {

namespace fs = std::filesystem;
using testing_support::shellQuoted;

void copyPrefix(const fs::path& from, const fs::path& to, CopyKind kind)
{
    fs::create_directories(to.parent_path());
    // cp -a keeps the drive links (dosdevices/z: names /) as links, where a walk might follow them.
    auto copied = testing_support::runShell(std::string(kind == CopyKind::Linked ? "cp -al " : "cp -a ")
                                            + shellQuoted(from) + " " + shellQuoted(to));
    if (copied.status != 0)
        throw std::runtime_error("cp: " + copied.text);
    if (kind == CopyKind::Whole)
        return;
    for (const auto& item : fs::directory_iterator(to))
        if (item.is_regular_file() && !item.is_symlink()) {
            fs::path file = item.path(), fresh = file.string() + ".copy";
            fs::copy_file(file, fresh);
            fs::rename(fresh, file);
        }
}

} // namespace fleet_testing
