#pragma once

#include <string>

/** The few facts about the running host that the saved state records.
    Every call returns an empty text when the system cannot tell. */
namespace platform
{
    /** Login name of the user running the host, UTF-8. */
    std::string loginName();

    /** Full path of the host's executable, UTF-8. */
    std::string hostExecutablePath();

    /** The current time in UTC as year-month-dayThours:minutes:secondsZ. */
    std::string utcTimestamp();
}
