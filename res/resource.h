// Identifiers of the program's own resources and commands; the class library's standard ones are in
// afxres.h. Read by C++ and by the resource compiler, so only preprocessor definitions belong here.
#pragma once

#define IDD_ABOUTBOX 100
#define IDP_OLE_INIT_FAILED 100
#define IDR_MAINFRAME 128
#define IDR_PELLOMTYPE 129

#define ID_PROGRAM_ADD 32771
#define ID_PROGRAM_REMOVE 32772
