// Identifiers of the class library's test resources and its sample program.
#define IDR_MAINFRAME 128
#define ID_SAMPLE_ADD 32771
#define ID_SAMPLE_REMOVE 32772
