// No exception may cross a C export: the host cannot catch it and would
// abort. Each export runs its body through Guarded.
#pragma once

#include "PwLog.h"

#include <exception>
#include <utility>

namespace pwguard {

// Runs body and returns its result; an exception is logged and becomes
// onError.
template <typename R, typename F> R Guarded(const char* func, R onError, F&& body) noexcept
{
    const char* what = "unknown exception";
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    try {
        PWLOG(func, "failed: {:s}", what);
    } catch (...) {
    }
    return onError;
}

// The same for an export without a result.
template <typename F> void GuardedVoid(const char* func, F&& body) noexcept
{
    Guarded(func, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

} // namespace pwguard
