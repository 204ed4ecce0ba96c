#pragma once
// The compiled-in resources (symbols, accent colour) live in a static library,
// whose resource initialiser the linker would drop unless something calls it.

namespace korvane {

// Registers the resources under ":/korvane/". Safe to call more than once.
void initResources();

}  // namespace korvane
