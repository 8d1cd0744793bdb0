#pragma once

// The session bus's activation file of a bus name (its counterpart of LocalServer32): the bus
// starts the program with /Automation when a client asks for the name and nobody owns it.
// Kept in $XDG_DATA_HOME/dbus-1/services/<name>.service. Private to ole/.

namespace afx::ole {

bool WriteActivationFile(const char* busName);
bool RemoveActivationFile(const char* busName);

} // namespace afx::ole
