#pragma once

// Which registry source serves each root key of a machine, decided in one place for both front
// ends. A Wine prefix (or a machine of the program's own): HKEY_LOCAL_MACHINE is its system.reg,
// HKEY_CLASSES_ROOT that file's Software\Classes, HKEY_CURRENT_USER its user.reg (made empty when
// first needed), each through its running server where one can be asked (see
// PrefixRegistrySource). An offline Windows installation: HKEY_LOCAL_MACHINE holds its hives (see
// MachineHivesSource) and HKEY_CLASSES_ROOT is their SOFTWARE\Classes, for reading only, since the
// only changes written to someone's Windows are the ones its user asks for; which profile would
// be the current user is for the caller to say, so HKEY_CURRENT_USER is nowhere.

#include "machine/registry/RegistrySource.h"

#include <string>

namespace machine {

class MachineRoot;

class MachineRegistry {
public:
    enum class Root { ClassesRoot, CurrentUser, LocalMachine };

    struct Place {
        RegistrySource* source = nullptr; // kept for the process, shared by everyone who asks
        std::u16string path;              // of the root key in that source
        bool readOnly = false;            // nothing may be changed through it
        bool machineKey = false;          // in HKEY_LOCAL_MACHINE's registry, which a 64-bit machine views apart for 32-bit programs
    };

    // Where `root` leads on `machine`: Missing where the machine has no such key, Refused where its
    // file cannot be made.
    static RegistrySource::Outcome place(const MachineRoot& machine, Root root, Place& out);
};

} // namespace machine
