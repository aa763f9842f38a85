// The one application object of the program, constructed before the entry point runs.
#include "app/App.h"

CPinlatch20App theApp;
