#pragma once

#include "platform/FileSystem.h"

#include <functional>
#include <string>

/// Replaces system calls for the life of the object and puts the real ones back afterwards.
class FaultInjection {
public:
    FaultInjection() : m_saved(platform::systemCalls()) { }
    ~FaultInjection() { platform::systemCalls() = m_saved; }
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

private:
    platform::SystemCalls m_saved;
};

/// The message of the error that the action ends with, or "no error".
std::string errorOf(const std::function<void()>& action);
