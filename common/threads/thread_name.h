// The calling thread's name as debuggers, top and crash reports show it.
// Linux keeps 15 characters: longer names are cut.
#pragma once

#include <pthread.h>

#include <string>

namespace vistamo::threads {

inline void nameThisThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace vistamo::threads
