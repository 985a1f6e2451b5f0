#pragma once

#include "update/file_system.h"

namespace korvanta {

/// The file system of the platform this build runs on, for the programs to
/// hand to the core's update path. Each backend folder defines it once
/// (linux/linux_file_system.cpp), so a program links whichever platform
/// library it is built with and names no backend.
const FileSystem &platformFileSystem();

} // namespace korvanta
