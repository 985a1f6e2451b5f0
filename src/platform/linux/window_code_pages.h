#pragma once

namespace korvanta {

/// Asks the kernel to take back the resident pages of the code that only a
/// shown window runs: the graphics driver (Mesa's DRI driver and the LLVM it
/// compiles shaders with) and Qt Quick, QML and their plugins. Once a window
/// has drawn, these stay mapped for the life of the process; while no window
/// shows, their tens of megabytes are not needed, and the next frame faults
/// back in what it uses from the page cache. Code pages another process
/// maps too (a display server running the same driver) stay in memory for
/// that process but are no longer this one's; read-only data it shares
/// stays. Does nothing where the kernel cannot (MADV_PAGEOUT arrived in
/// Linux 5.4).
void releaseWindowCodePages();

} // namespace korvanta
