#pragma once

// A private folder under the temporary folder for the files that go to and come from Wine's
// registry tool (what to import, what it exported). It is locked (flock) while in use, from before
// it has its name until it is removed, so that a folder of that name whose lock is free was left
// by a command that was killed: the next command removes it.

#include <filesystem>

namespace machine {

class ExchangeFolder {
public:
    ExchangeFolder();
    ~ExchangeFolder();
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;

    // Empty where none could be made.
    const std::filesystem::path& path() const { return m_path; }

    // Removes the folders that killed commands of this user left under the temporary folder.
    static void removeLeftovers();

private:
    std::filesystem::path m_path;
    int m_lock = -1;
};

} // namespace machine
