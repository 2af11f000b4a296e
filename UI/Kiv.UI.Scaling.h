// The UI scale that follows the screen density, and the icon sizes that go with it. Qt
// keeps the logical density at 96 dots per inch and puts the screen's factor into the
// device pixel ratio, so scaling by the logical density never scales twice.
#pragma once

// MulDiv: number × numerator / denominator in 64 bits, rounded half away from
// zero; -1 for a zero denominator.
[[nodiscard]] int MulDiv(int number, int numerator, int denominator);

// The tables by density: up to 96 → 100 %, up to 120 → 125, … above 264 → 300; small
// icons 16, 24 or 32; large icons 24, 32 or 48.
[[nodiscard]] int UIScalePercent(int dpi);
[[nodiscard]] int SmallIconSize(int dpi);
[[nodiscard]] int LargeIconSize(int dpi);

// The primary screen's logical horizontal density, measured on first use and kept for the
// run (96 without a screen). Main thread once a QGuiApplication exists.
[[nodiscard]] int ScreenDPI();
// n scaled by the screen's percent; the sizes at the screen's density.
[[nodiscard]] int ScaleValue(int n);
[[nodiscard]] int GetSmallIconSize();
[[nodiscard]] int GetLargeIconSize();
