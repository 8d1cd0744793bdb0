// Identifiers of the sample script, found through the include folders.
#pragma once

#define IDR_SAMPLE 300
#define IDD_PLAIN 301
#define IDD_EXTENDED (IDD_PLAIN + 1)
#define ID_FIRST 40001
#define ID_SECOND (ID_FIRST + 1)
#define ID_NESTED (ID_FIRST | 0x10)
#define IDC_NAME 1001
#define IDC_LOGO 1002
