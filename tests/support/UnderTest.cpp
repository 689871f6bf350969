// Linked into every test program: marks the process as a test run before
// main, so that the real network adapter control refuses to touch the
// computer's adapters however the test is started.

#include <cstdlib>

namespace {

const int kUnderTest = setenv("VELMORA_UNDER_TEST", "1", 1);

} // namespace
