#pragma once
// Exceptions the host raises while a library call runs; they unwind through the library's
// frames back to the caller of the entry.
#include <stdexcept>
#include <string>

#include "korro/Records.h"
#include "korro/Services.h"

namespace host {

// Raised by the host's korro_abort; carries the library's exact texts.
struct AbortException : std::runtime_error {
    AbortException(std::string type, std::string text)
        : std::runtime_error(type + ": " + text), typeName(std::move(type)), message(std::move(text)) {}
    std::string typeName;
    std::string message;
};

// Raised by the host's own checks (read, write, deallocation) when a test tells them to
// refuse, or when the handle really forbids the access.
struct HostSafetyException : std::runtime_error {
    HostSafetyException(korro::Service refusing, const korro::AtomicSafetyHandle& refused, const std::string& text)
        : std::runtime_error(text), service(refusing), handle(refused) {}
    korro::Service service;
    korro::AtomicSafetyHandle handle;
};

}  // namespace host
