// The theme of the program's popup menus, and how Windows is asked for it.
//
// Windows draws the menus of an app dark only when the app asks; there is no documented call
// for it. Explorer's own menus follow uxtheme's exports by ordinal, which programs that follow
// the dark theme use too: 135, which takes the app's preferred mode from build 18362 on
// (SetPreferredAppMode: 0 default, 1 allow dark, 2 force dark, 3 force light) and on build 17763
// is AllowDarkModeForApp(BOOL) instead; and 136, FlushMenuThemes, after which the next menu is
// drawn in the mode asked for. Below build 17763 neither exists, and ordinals there may name
// other functions, so they are never looked up there.
#pragma once

namespace qm {

enum class MenuTheme {
    System, // as Windows has it: under high contrast the system's colours stand
    Dark,
    Light,
};

constexpr unsigned kUxThemePreferredAppMode = 135;
constexpr unsigned kUxThemeFlushMenuThemes = 136;
constexpr unsigned kFirstBuildWithAppModes = 17763;
constexpr unsigned kFirstBuildWithPreferredAppMode = 18362;

// The argument of ordinal 135 for `theme` on Windows build `build`, or -1 where it is not to
// be called.
inline int AppModeArgument(unsigned build, MenuTheme theme) {
    if (build < kFirstBuildWithAppModes)
        return -1;
    if (build < kFirstBuildWithPreferredAppMode)
        return theme == MenuTheme::Dark ? 1 : 0; // AllowDarkModeForApp(BOOL)
    return theme == MenuTheme::Dark ? 2 : theme == MenuTheme::Light ? 3 : 0;
}

} // namespace qm
