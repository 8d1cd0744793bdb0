#include "testframe_support.h"

#include "machine/root/MachineRoot.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

TempRoot::TempRoot()
    : m_parent("root")
    , m_folder(m_parent / "machine")
{
    setenv("PELLOMARCH_ROOT", m_folder.c_str(), 1);
    machine::MachineRoot::reset();
    if (!machine::MachineRoot::current())
        throw std::runtime_error("no machine root: " + machine::MachineRoot::error());
}

TempRoot::~TempRoot()
{
    machine::MachineRoot::reset();
}

std::filesystem::path TempRoot::startupFolder() const
{
    return m_folder / "drive_c" / "WINDOWS" / "Start Menu" / "Programs" / "StartUp";
}

} // namespace testing_support
