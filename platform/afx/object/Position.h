#pragma once

// An iteration position in one of the library's lists; null past the end.

struct AfxPosition;
using POSITION = AfxPosition*;
