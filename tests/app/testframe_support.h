#pragma once

// What the tests of the panes share: a machine root of their own.

#include "TestFolder.h"

#include <filesystem>

namespace testing_support {

// A fresh machine root in a unique temporary folder, made current through PELLOMARCH_ROOT and
// removed again at the end.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path startupFolder() const;
    std::filesystem::path systemReg() const { return m_folder / "system.reg"; }

private:
    TestFolder m_parent;
    std::filesystem::path m_folder;
};

} // namespace testing_support
