#pragma once

#include "ErrorOf.h"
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

