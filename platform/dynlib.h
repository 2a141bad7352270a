// Loading a shared library by absolute path, never by bare name (which would
// let the library search path choose what runs).
#pragma once

#include <memory>
#include <string>

namespace platform {

class DynamicLibrary {
public:
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at `absolutePath`. Null on failure, with the reason
    // in `error` when given; a relative path is refused.
    static std::unique_ptr<DynamicLibrary> open(const std::string& absolutePath, std::string* error = nullptr);

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

} // namespace platform
