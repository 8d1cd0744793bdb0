// Makes the offline Windows installation that offline.sh starts the program on: a SOFTWARE hive,
// written from scratch and filled through hivex, whose Run key holds the values named on the
// command line ("name=command", in that order).

#include "HiveFixture.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: windows_fixture ROOT [NAME=COMMAND]...\n");
        return 2;
    }
    std::vector<testing_support::HiveEntry> values;
    for (int i = 2; i < argc; ++i) {
        const std::string value = argv[i];
        const std::size_t equals = value.find('=');
        values.push_back(testing_support::textEntry(testing_support::RunKey, value.substr(0, equals), value.substr(equals + 1)));
    }
    try {
        testing_support::makeWindowsInstallation(argv[1], values);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "windows_fixture: %s\n", error.what());
        return 1;
    }
    return 0;
}
