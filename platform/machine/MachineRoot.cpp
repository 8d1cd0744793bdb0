#include "machine/MachineRoot.h"

namespace machine {

MachineRoot::MachineRoot(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

} // namespace machine
