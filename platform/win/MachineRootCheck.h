#pragma once

// Not a Windows function: the platform's check that this process has a Windows machine to work on,
// that is, that its root folder could be opened or created. The class library's OLE start-up asks
// it, as everything OLE does here (the registration, the documents it serves) lives on the machine.

#include <string>

namespace win {

// True when the machine root is usable; otherwise false, with the reason, naming the folder, in
// *reason.
bool CheckMachineRoot(std::string* reason = nullptr);

} // namespace win
