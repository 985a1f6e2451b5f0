#pragma once

#include <functional>

namespace korvanta {

/// The desktop's light or dark preference.
class ColorSchemeSource
{
public:
    virtual ~ColorSchemeSource() = default;

    /// True when the desktop asks applications for a dark appearance; false
    /// when it prefers light, has no preference or cannot be asked.
    virtual bool prefersDark() const = 0;
    /// Called on the UI thread whenever the preference changes.
    virtual void setOnChanged(std::function<void()> onChanged) = 0;
};

} // namespace korvanta
