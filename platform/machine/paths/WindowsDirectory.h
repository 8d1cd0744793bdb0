#pragma once

#include <string>

namespace machine {

class MachineRoot;

// "C:\" and the folder `windows` of drive C as it is spelled on disk ("C:\windows" in a Wine
// prefix, "C:\WINDOWS" in a root of our own); "C:\windows" where drive C has no such folder.
std::string windowsDirectory(const MachineRoot& root);

} // namespace machine
