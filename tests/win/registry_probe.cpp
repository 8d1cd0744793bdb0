// Another process's look at the machine's registry: opens HKEY_LOCAL_MACHINE\<argv[1]> and prints
// the result code.

#include "win/Registry.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_READ, &key);
    if (result == ERROR_SUCCESS)
        RegCloseKey(key);
    std::printf("%ld\n", static_cast<long>(result));
    return 0;
}
