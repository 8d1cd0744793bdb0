#pragma once

// Running pellomarch-cli as a whole process, the small machine folders it runs on, and a fixture
// of one such folder.

#include "Shell.h"
#include "TestFolder.h"

#include "machine/registry/RegistryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cli_testing {

namespace fs = std::filesystem;
using testing_support::shellQuoted;

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments` passed as they stand, after `environment` (words such as
// "HOME=/x"), with standard error kept apart in `scratch`.
inline CliResult runCli(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        const fs::path& scratch, const std::string& tail = "")
{
    std::string command = "env";
    for (const std::string& word : environment)
        command += " " + shellQuoted(word);
    command += " " + shellQuoted(std::string(PELLOMARCH_CLI));
    for (const std::string& argument : arguments)
        command += " " + shellQuoted(argument);
    fs::path errors = scratch / "stderr.txt";
    command = "(" + command + " 2>" + shellQuoted(errors) + tail + ")";
    auto output = testing_support::runShell(command, testing_support::StandardError::Discarded);
    CliResult result;
    result.exitCode = WIFEXITED(output.status) ? WEXITSTATUS(output.status) : -1;
    result.out = std::move(output.text);
    result.err = testing_support::readFile(errors);
    return result;
}

// Where a small prefix's user keeps the StartUp folder that Wine's boot reads.
inline const char UserStartup[] = "C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
inline const char UserStartupHost[] = "drive_c/users/me/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";

// A prefix as small as the command line needs: system.reg with `systemSections` (Wine's text),
// user.reg naming the user's StartUp, drive C with a notepad.exe, and dosdevices.
inline void makeSmallPrefix(const fs::path& folder, const std::string& systemSections = "",
                            const std::string& userSections = "")
{
    testing_support::writeFile(folder / "system.reg",
                               "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                                   + systemSections);
    testing_support::writeFile(folder / "user.reg",
                               "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
                               "\"Startup\"=\"C:\\\\users\\\\me\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\\\\StartUp\"\n\n"
                                   + userSections);
    testing_support::writeFile(folder / "drive_c/windows/system32/notepad.exe", "MZ");
    fs::create_directories(folder / UserStartupHost);
    fs::create_directories(folder / "dosdevices");
    if (!fs::is_symlink(folder / "dosdevices/c:"))
        fs::create_directory_symlink("../drive_c", folder / "dosdevices/c:");
}

// A small prefix of the test's own, and the command line run on it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeSmallPrefix(prefix());
        fs::create_directories(m_folder / "home");
    }

    fs::path prefix() const { return m_folder / "prefix"; }
    fs::path state() const { return m_folder / "state"; }

    std::vector<std::string> environment() const
    {
        return { "-u", "WINEPREFIX", "-u", "PELLOMARCH_ROOT", "XDG_STATE_HOME=" + state().string(),
                 "HOME=" + (m_folder / "home").string() };
    }

    CliResult run(std::vector<std::string> arguments, const std::string& tail = "") const
    {
        return runCli(arguments, environment(), m_folder.path(), tail);
    }

    // The command with --prefix of this test's prefix after its name.
    CliResult on(const std::string& command, std::vector<std::string> operands = {}, const std::string& tail = "") const
    {
        std::vector<std::string> arguments { command, "--prefix", prefix().string() };
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        return run(arguments, tail);
    }

    machine::RegistryFile hive(const char* name) const
    {
        auto file = machine::RegistryFile::parse(testing_support::readFile(prefix() / name));
        if (!file)
            throw std::runtime_error(std::string(name) + " does not parse");
        return std::move(*file);
    }

    testing_support::TestFolder m_folder;
};

} // namespace cli_testing
