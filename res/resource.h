// Identifiers of the program's own resources and commands; the class library's standard ones are in
// afxres.h. Read by C++ and by the resource compiler, so only preprocessor definitions belong here.
#pragma once

#define IDD_ABOUTBOX 100
#define IDP_OLE_INIT_FAILED 100
#define IDR_MAINFRAME 128
#define IDR_PELLOMTYPE 129

#define ID_PROGRAM_ADD 32771
#define ID_PROGRAM_REMOVE 32772

// Beyond the three categories: every place of the machine, Disable, Enable, Undo and Refresh.
// IDR_PLACES is a menu whose popups are the items the frame's File and View menus take and the
// list's context menu.
#define IDR_PLACES 140
#define ID_PROGRAM_DISABLE 32773
#define ID_PROGRAM_ENABLE 32774
#define ID_PROGRAM_COPY_COMMAND 32775
#define ID_VIEW_REFRESH 32776

// The Machine menu, made while the program runs: "Open Machine Folder...", and one command of a
// range of its own for each machine listed. Its texts are strings of their own.
#define ID_MACHINE_OPEN 32800
#define IDS_MACHINE_MENU 32801
#define IDS_MACHINE_OPEN_ITEM 32802
#define IDS_MACHINE_OWN 32803
#define IDS_MACHINE_PROMPT 32804
#define ID_MACHINE_SHOW_CHOSEN 32805
#define ID_MACHINE_FIRST 33000
#define ID_MACHINE_LAST 33099
