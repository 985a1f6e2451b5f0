#pragma once

namespace korvanta {

/// Asks the kernel to take back the resident pages of the graphics driver's
/// code (Mesa's DRI driver and the LLVM it compiles shaders with). Once a
/// window has drawn, the driver stays mapped for the life of the process;
/// while no window shows, its tens of megabytes of code are not needed, and
/// the next frame faults back in what it uses. Does nothing where the
/// kernel cannot (MADV_PAGEOUT arrived in Linux 5.4).
void releaseGraphicsDriverPages();

} // namespace korvanta
