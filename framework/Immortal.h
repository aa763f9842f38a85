// Process-wide objects that are never destroyed.
#pragma once

#include <new>

namespace afx {
// An object that lives until the process ends: the exit runs nothing for it (the wrapper's
// destructor is trivial, so nothing is registered for it either), and a destructor that runs
// at exit can still use it. What it holds is memory and the like, which goes with the process.
template <class T> class Immortal {
  public:
    Immortal() { new (storage_) T(); }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
} // namespace afx
