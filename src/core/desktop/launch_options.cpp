#include "desktop/launch_options.h"

namespace korvanta {

LaunchOptions LaunchOptions::fromArguments(const QStringList &arguments)
{
    LaunchOptions options;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == u"--background")
            options.background = true;
        else if (arguments.at(i) == u"--quick-add")
            options.quickAdd = true;
    }
    if (options.quickAdd)
        options.background = false;
    return options;
}

LaunchRequest LaunchOptions::request() const
{
    if (quickAdd)
        return LaunchRequest::quickAdd;
    return background ? LaunchRequest::stayHidden : LaunchRequest::show;
}

} // namespace korvanta
