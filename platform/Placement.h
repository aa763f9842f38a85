// Where the modal windows go on the screen: the settings sheet in the middle of the work area
// of the monitor the user is looking at, and a window opened over another in the middle of that
// one. Both backends place with the same rule; only how they learn the rectangles differs.
#pragma once

namespace qm {

// Screen pixels, right and bottom exclusive, as Win32's RECT.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A window of cx × cy centred on `over` and moved, where it would stick out, back inside
// `work`. One larger than the work area keeps its top left corner inside it, so that its caption
// and system menu stay within reach.
inline ScreenRect CentreInside(int cx, int cy, const ScreenRect& over, const ScreenRect& work) {
    auto axis = [](int size, int overLow, int overHigh, int workLow, int workHigh) {
        int low = overLow + (overHigh - overLow - size) / 2;
        if (low + size > workHigh)
            low = workHigh - size;
        if (low < workLow)
            low = workLow;
        return low;
    };
    const int x = axis(cx, over.left, over.right, work.left, work.right);
    const int y = axis(cy, over.top, over.bottom, work.top, work.bottom);
    return {x, y, x + cx, y + cy};
}

} // namespace qm
