#pragma once

// A writer killed at random moments: a child process makes change after change, telling the
// parent when each begins and when it is whole, and is killed with SIGKILL within about one and a
// half changes' time, so that nearly every kill falls inside a change.

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace testing_support {

// Makes the next change of the sequence and gives its number; false when it fails.
using Change = std::function<bool(std::uint32_t* done)>;

// What the parent knows of one killed writer.
struct KilledWriter {
    std::string error;          // what kept the writer from being run and killed as planned
    bool withinChange = false;  // killed after a change began and before it was whole
    std::uint32_t lastWhole = 0; // the last change whole, as the writer reported or as known before

    // Whether `state` (the number of the changes a file holds) is the one before or after the
    // change under way, or the last whole one when the kill fell between changes.
    bool leaves(std::uint32_t state) const { return state == lastWhole || (withinChange && state == lastWhole + 1); }
};

class RandomKills {
public:
    // Times `timedChange`, made by the parent, to scale the delays of the kills.
    explicit RandomKills(const std::function<bool()>& timedChange);

    bool timedChangeMade() const { return m_timedChangeMade; }
    std::chrono::microseconds changeTime() const { return m_changeTime; }
    int killedWithinChange() const { return m_killedWithinChange; }

    // Forks a writer that takes its change from `makeWriter` (called in the child, so that what
    // it opens is the child's own) and makes it again and again until it is killed. `confirmed`
    // is the last change known whole before it.
    KilledWriter killWriter(const std::function<Change()>& makeWriter, std::uint32_t confirmed);

private:
    bool m_timedChangeMade = false;
    std::chrono::microseconds m_changeTime{0};
    std::mt19937 m_random{20261222};
    std::uniform_int_distribution<long> m_delay;
    int m_killedWithinChange = 0;
};

} // namespace testing_support
