#pragma once

#include "afx/Afx.h"

#include <vector>

// A machine the Machine menu offers, with the words a person knows it by.
struct CMachineEntry {
    CString m_folder;   // the host folder
    CString m_name;     // the bottle's or the game's name; else the folder, as "~/.wine"
    CString m_launcher; // who keeps it, as its users call it ("Bottles"); empty for a folder of no launcher's
};

// The machines in the menu's order: those found for this user, as `pellomarch-cli prefixes`
// lists them; those opened by folder while the program runs; the one shown, where it is none of
// these; and the program's own, last. Found anew at each call.
std::vector<CMachineEntry> FindMachines();

// Keeps a folder opened with "Open Machine Folder..." in the menu until the program ends.
void RememberOpenedMachine(const CString& folder);

// The index of the machine shown now in `machines`, or -1.
int ShownMachine(const std::vector<CMachineEntry>& machines);

// "Games Bottle (Bottles)", as a menu item shows it (an ampersand of the name doubled).
CString MenuTextOf(const CMachineEntry& machine);
