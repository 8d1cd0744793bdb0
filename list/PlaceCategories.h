#pragma once

// The categories after "Registry", "Startup" and "Temp": one for each other place the machine shown
// starts programs from, named in plain words, and "Disabled", where the disabled entries of the Run
// key and the StartUp folder of the first two wait (those two list what their place holds, and a
// disabled entry has left it). The tree shows them, the list fills and changes them, and both ask
// the startup set of the machine shown, as the command line does.

#include "afx/Afx.h"

#include "win/StartupModel.h"

#include <optional>
#include <vector>

struct PlaceCategory {
    CString title;
    // The place and its profile, the name left empty; no place for "Disabled".
    machine::startup::EntryName place;

    bool IsDisabled() const { return place.place == nullptr; }
};

// The startup set of the machine the Windows functions work on, opened again once that machine
// changes; null where there is none.
machine::startup::StartupSet* ShownStartupSet();

// What the status bar says while no row is selected, where a program holds the machine shown
// through a Wine server this window cannot reach; empty otherwise. `lookAgain` at a Refresh.
CString HeldMachineNote(bool lookAgain = false);

// The place each of the first two categories shows: the Run key of the machine and the StartUp
// folder that the Windows directory's Start Menu leads to.
const machine::startup::Place& RegistryPlace(machine::startup::MachineKind kind);
const machine::startup::Place& StartupPlace(machine::startup::MachineKind kind);

// Every place category of the machine shown, in the tree's order. On the program's own machine,
// which holds only the Run key and the StartUp folder when it is made, one only where its place
// holds an entry.
std::vector<PlaceCategory> ShownPlaceCategories();
// The place category of that exact text, of the machine shown (whether or not its place holds an
// entry); nullopt for any other text.
std::optional<PlaceCategory> FindPlaceCategory(LPCSTR title);
