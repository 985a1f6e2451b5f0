#pragma once

#include "version/app_version.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace korvanta {

/// Where the running program's version text ("1.4.3+2010") comes from. The
/// default reads what the program declared at start-up
/// (`QCoreApplication::applicationVersion()`); tests inject their own.
using VersionSource = std::function<QString()>;

/// The version text of this build: the product version, "+", the build number.
/// Every program sets it as its application version at start-up.
QString builtVersionText();

/// The text the running program carries.
QString runningVersionText();

/// Splits "1.4.3+2010" into a version and a build; throws UpdateException
/// "version" unless the version is exactly three dot-separated numbers and
/// the build a decimal number above 0.
AppVersion parseInstalledVersion(const QString &text);

/// The running program's version; fails with UpdateException "version" when
/// it is missing or malformed.
QCoro::Task<AppVersion> readInstalledVersion(VersionSource source = runningVersionText);

} // namespace korvanta
