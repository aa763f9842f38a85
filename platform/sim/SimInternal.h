// What the simulator's own files share: Win32 values and helpers that more than one of them
// uses. Only for platform/sim; tests include SimPlatform.h.
#pragma once

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimText.h"

namespace qm::sim {

// Button styles and class names, with their Win32 values.
constexpr unsigned kButtonTypeMask = 0x0F;

inline bool IsClass(const SimWindow& w, const char* name) {
    return EqualsNoCase(w.className, name);
}

// The menu flag by which the right button, too, chooses an item.
constexpr unsigned TPM_RIGHTBUTTON_ = 0x0002;

} // namespace qm::sim
