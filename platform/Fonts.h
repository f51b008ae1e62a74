// Fonts: maps the window's font family "宋体" (SimSun) to the Song-style CJK fonts installed on Linux.
#pragma once

namespace Fonts {

// Registers the substitutes once; later calls do nothing.
void registerSongSubstitutes();

} // namespace Fonts
