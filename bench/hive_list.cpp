// Lists the Run key of the offline Windows installation at argv[1] through the registry functions,
// as the program's list does, and prints each value as hivexget prints it: "name"="data".

#include "win/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    ::setenv("PELLOMARCH_ROOT", argv[1], 1);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    std::vector<char> name(256), data(4096);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize)
            != ERROR_SUCCESS)
            break;
        std::printf("\"%s\"=\"%.*s\"\n", name.data(), static_cast<int>(dataSize ? dataSize - 1 : 0), data.data());
    }
    RegCloseKey(key);
    return 0;
}
