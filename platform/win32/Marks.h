// Start-up marks, for measuring where the program's start goes. With the environment
// variable QM_MARKS naming a file, each mark appends a line to it: its name and the
// microseconds since the process was created. Without it a mark costs a test of one pointer.
#pragma once

namespace qm {

void StartMarks(); // reads QM_MARKS; the first mark, "start"
[[gnu::noinline]] void Mark(const char* name);

} // namespace qm
