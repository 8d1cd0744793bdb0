#pragma once

// Not Windows functions: the platform's checks of the Windows machine this process works on. The
// class library's OLE start-up asks whether there is one, as everything OLE does here (the
// registration, the documents it serves) lives on the machine; its registration asks whether the
// machine is the program's own, the only one it registers its classes in.

#include <string>

namespace win {

// True when the machine root is usable; otherwise false, with the reason, naming the folder, in
// *reason.
bool CheckMachineRoot(std::string* reason = nullptr);

// True when the machine root is one the program made and keeps; false for a user's Wine prefix or
// Windows installation, and where there is no machine.
bool MachineRootIsOwn();

} // namespace win
