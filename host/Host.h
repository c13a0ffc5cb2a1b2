#pragma once
// The host stand-in's services: what the editor's runtime hands the library through the
// resolver. Services are plain C functions, so their state is process-wide.
#include <stdexcept>
#include <string>

#include "host/Library.h"

namespace host {

// Raised in the host by the library's abort service; carries the library's exact texts.
struct AbortException : std::runtime_error {
    AbortException(std::string type, std::string text)
        : std::runtime_error(type + ": " + text), typeName(std::move(type)), message(std::move(text)) {}
    std::string typeName;
    std::string message;
};

// Answers the 13 resolver names with the host's services.
Resolver HostResolver();

// The library loaded from the default path and initialised with HostResolver(), once per
// process.
Library& SharedLibrary();

}  // namespace host
