// The program's entry point as the framework offers it to a backend's process start-up.
#pragma once

namespace qm {
class Platform;
// Runs the one application object on the given platform and returns the process exit code.
int QmMain(Platform& os);
} // namespace qm
