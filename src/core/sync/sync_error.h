#pragma once

#include <stdexcept>

namespace korvanta {

/// One exchange failed; the message is the text shown to the user and never
/// holds the sync key.
class SyncError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace korvanta
