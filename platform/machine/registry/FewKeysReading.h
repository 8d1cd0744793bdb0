#pragma once

// A few keys of Wine's registry text file, read once by a reader that lets go of them soon (a
// command that lists a prefix and ends). A real system.reg is megabytes, and the keys asked for
// are a few lines of it: the file is mapped for one pass, and the parser is given a text that holds the file's header, the sections of those keys and the header lines of their
// direct subkeys' sections, each other line left as an empty one. So no copy of the whole file is
// made, and the parser's messages still name the file's own lines.

#include "machine/registry/RegistrySource.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// `keys` of `file` as they are now; null with the reason in `outcome` where the file is missing,
// cannot be read, or one of those sections is malformed.
std::shared_ptr<const RegistryKeys> readFewKeys(const std::filesystem::path& file, const std::vector<std::u16string>& keys,
                                                RegistrySource::Outcome& outcome);

// The text the parser is given, from the file's bytes: with `padded`, every line left out is an
// empty line, so that the text's lines are the file's.
std::string fewKeysText(std::string_view bytes, const std::vector<std::u16string>& keys, bool padded);

} // namespace machine
