#pragma once

// A machine of its own for each test, its system.reg holding the text the test gives.

#include "machine/root/MachineRoot.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace testing_support {

// The head of a 64-bit machine's system.reg, before its first key.
inline const std::string MachineHeader = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

class RegistryMachine : public ::testing::Test {
protected:
    explicit RegistryMachine(std::string text) : m_text(std::move(text)) {}
    void SetUp() override
    {
        writeFile(m_folder / "system.reg", m_text);
        machine::MachineRoot::reset();
    }
    void TearDown() override { machine::MachineRoot::reset(); }

    std::string file() const { return readFile(m_folder / "system.reg"); }

    std::string m_text;
    TestFolder m_folder;
    ScopedEnv m_root{ "PELLOMARCH_ROOT", m_folder.path().string() };
};

} // namespace testing_support
