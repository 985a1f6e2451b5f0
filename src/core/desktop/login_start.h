#pragma once

#include "desktop/platform_error.h"

namespace korvanta {

/// Whether the program starts, in the background, when the user logs in.
/// The platform keeps the state (an autostart entry on Linux), so no setting
/// of the store duplicates it and a change made outside the program shows.
class LoginStart
{
public:
    virtual ~LoginStart() = default;

    virtual bool isEnabled() const = 0;
    /// Turns the start at login on or off. Throws PlatformError (code
    /// "loginStart") with a reason naming the file or folder when the change
    /// cannot be made; the earlier state is then left as it was.
    virtual void setEnabled(bool on) = 0;
};

} // namespace korvanta
