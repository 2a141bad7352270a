/*
 * Owns one dlopen handle per DynamicLibrary object, closing it when the object is destroyed. open
 * refuses any path not starting with '/' before dlopen can search for it.
 */
#include "dynlib.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& absolutePath, std::string* error)
{
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (error)
            *error = "not an absolute path: " + absolutePath;
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
    // call.
    void* h = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char* e = ::dlerror();
            *error = e ? e : ("cannot load " + absolutePath);
        }
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(h, absolutePath));
}

void* DynamicLibrary::symbol(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

} // namespace platform
