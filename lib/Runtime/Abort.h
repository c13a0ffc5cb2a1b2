#pragma once

namespace korro {

// Raises the exception in the host through its abort service; never returns (traps should
// the service ever come back).
[[noreturn, gnu::noinline, gnu::cold]] void Abort(const char* typeName, const char* message);

namespace ExceptionType {
inline constexpr const char* IndexOutOfRange = "System.IndexOutOfRangeException";
inline constexpr const char* InvalidOperation = "System.InvalidOperationException";
inline constexpr const char* ArgumentOutOfRange = "System.ArgumentOutOfRangeException";
inline constexpr const char* ArgumentNull = "System.ArgumentNullException";
inline constexpr const char* ObjectDisposed = "System.ObjectDisposedException";
}  // namespace ExceptionType

}  // namespace korro
