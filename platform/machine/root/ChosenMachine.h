#pragma once

// The machine the user chose last in the window, kept with our own settings
// ($XDG_CONFIG_HOME/pellomarch/machine) so that the next start of either front end opens it.

#include <filesystem>
#include <optional>

namespace machine::chosen_machine {

// Where the record lives; empty where no config folder is known.
std::filesystem::path recordFile();

// The folder recorded; nullopt where there is no record, or none that names an absolute folder.
std::optional<std::filesystem::path> read();

// Records `folder`, whole or not at all; false (errno set) where it cannot.
bool write(const std::filesystem::path& folder);

// Removes the record.
void forget();

} // namespace machine::chosen_machine
