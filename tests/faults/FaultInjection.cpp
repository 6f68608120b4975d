/*
 * Gives the text of a platform::Error the action throws, else "no error"; other exceptions
 * propagate.
 */
#include "FaultInjection.h"

#include "platform/Error.h"

std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Error& error) {
        return error.what();
    }
    return "no error";
}
