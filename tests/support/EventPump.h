#pragma once

namespace testing_support {

// Runs the event loop until what is pending has been handled: posted events, deferred deletes,
// and what handling them posts in turn, a few rounds deep.
void pumpEvents();

} // namespace testing_support
