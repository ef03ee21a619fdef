#pragma once

// The process's umask for a scope, as a test that checks the modes of what
// the program makes sets it.

#include <sys/stat.h>

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_saved); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_saved;
};
