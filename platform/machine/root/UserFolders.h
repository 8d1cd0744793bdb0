#pragma once

// The host user's folders, as the XDG base directory rules name them: a variable that is unset,
// empty or relative is ignored and its default below the home folder is used. Each is an empty
// path where no home folder is known either (no HOME and no password entry), so that nothing is
// ever put in a folder relative to wherever the process happens to run.

#include <filesystem>
#include <string>

namespace machine::user_folders {

// $HOME, else the password entry's home folder.
std::filesystem::path home();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dataHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path stateHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_RUNTIME_DIR; XDG gives it no default, so empty where it is not set.
std::filesystem::path runtimeFolder();

// The login name, for the folders Wine names after the user.
std::string userName();

} // namespace machine::user_folders
