#pragma once

#include <QString>

namespace korvanta {

/// Where a release that carries libical's zone data keeps it (a zones.tab
/// and one VTIMEZONE file per zone), relative to the folder of its programs.
/// Windows has no zone files of its own, so its build of libical uses these.
inline constexpr char calendarZoneDataFolder[] = "data/zoneinfo";

/// Points libical at the zone data in `folder`: the zones a calendar names
/// by TZID without defining them are looked up there. Only a libical that
/// carries its own zone data reads them (the Windows build; Linux's reads
/// the system's zone files), and it must be told before its first lookup,
/// since the folder it was built to look in is the build machine's.
/// False when libical reads the system's zone files, `folder` is no folder,
/// or its path cannot be handed to the C runtime that opens the files.
bool useCalendarZoneData(const QString &folder);

} // namespace korvanta
