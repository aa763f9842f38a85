// The one application object of the program, constructed before the entry point runs. It is
// never destroyed: by the time the process ends, the program has closed its windows and written
// what it keeps, and what the object still holds is memory, which goes with the process.
#include "app/App.h"
#include "framework/Immortal.h"

afx::Immortal<CPinlatch20App> theApp;
