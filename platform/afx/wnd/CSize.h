#pragma once

// A width and height, as SIZE is, with the constructors the program writes.

#include "win/WinUser.h"

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
    CSize(SIZE initSize) : SIZE(initSize) {}

    bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
};
