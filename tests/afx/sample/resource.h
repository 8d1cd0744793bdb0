// Identifiers of the class library's test resources and its sample program.
#define IDR_MAINFRAME 128
#define ID_SAMPLE_ADD 32771
#define ID_SAMPLE_REMOVE 32772
#define IDR_CONTEXT 129
#define ID_INDICATOR_ROW 32780
// The run-time machine menu's items: one command of the range for each machine listed.
#define ID_MACHINE_FIRST 32800
#define ID_MACHINE_LAST 32899
#define ID_MACHINE_OPEN 32900
