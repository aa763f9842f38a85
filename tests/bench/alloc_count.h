// Heap allocations made by the whole process so far, counted by the replaced global
// operator new of alloc_count.cpp.
#pragma once

long long AllocationCount();
