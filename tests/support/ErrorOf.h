#pragma once

#include "base/Error.h"

#include <functional>
#include <string>

/// The message of the error that the action ends with, or "no error".
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const base::Error& error) {
        return error.what();
    }
    return "no error";
}
