#pragma once

// Where every test seam says how it is put back, so that no seam can be left out of the reset
// that ends a test. Each seam registers itself once, in the file that defines it:
//   const bool kSeamRegistered = seam_registry::Register(&Reset);
// and a test's guard (tests/test_support_core.h), a fuzz target or a benchmark calls ResetAll.
namespace varnel::seam_registry {

using ResetFunction = void (*)();
// Gives true, for the static that holds the registration.
bool Register(ResetFunction reset);
// Puts every registered seam back as the program runs without tests.
void ResetAll();

} // namespace varnel::seam_registry
