// Marks, for measuring where the program's start goes and for writing down what the program
// met of the user's clicks on its icon. With the environment variable QM_MARKS naming a file,
// each mark appends a line to it: its name and the microseconds since the process was created.
// Without it a mark costs a test of one pointer.
#pragma once

namespace qm {

void StartMarks(); // reads QM_MARKS; the first mark, "start"
[[gnu::noinline]] void Mark(const char* name);
// A mark for an input event as the program met it: what, its message, its place on the screen
// and its time on the clock of GetTickCount, so that a run's clicks can be read back in order.
void MarkInput(const char* what, unsigned message, int x, int y, unsigned time);

} // namespace qm
