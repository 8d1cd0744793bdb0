#pragma once

#include <string>
#include <vector>

namespace rc {

// The class library decodes these bytes at run time, so the compiler rejects what it could not read
// safely. Each returns what is wrong, or an empty text for a sound file.
std::string checkBitmap(const std::vector<unsigned char>& bytes);
std::string checkIcon(const std::vector<unsigned char>& bytes);

} // namespace rc
