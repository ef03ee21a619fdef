// The one instance of T in the process, created on first use under a mutex and
// never destroyed: threads that outlive main's objects may still reach it.
// T's default constructor may be private if T befriends this class.
#pragma once

#include <QMutex>

template <class T> class CProcessSingleton {
public:
    static T* Instance()
    {
        QMutexLocker lock(&mutex());
        if (s_instance == nullptr) {
            s_instance = new T();
        }
        return s_instance;
    }

    // The instance when one was created, never creating one.
    static T* Existing()
    {
        QMutexLocker lock(&mutex());
        return s_instance;
    }

private:
    static QMutex& mutex()
    {
        static auto* m = new QMutex();
        return *m;
    }
    static inline T* s_instance = nullptr;
};
