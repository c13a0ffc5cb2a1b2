/*
 * Runs an export inside one try block, so that its failure reaches the caller as a value.
 */
#include "aseflatten/ExitStatus.h"

#include <new>

#include "asefile/ReadError.h"
#include "flatten/LimitHint.h"

namespace aseflatten {

ExportOutcome ExportForCommandLine(const flatten::ExportRequest& request, flatten::ExportReport& report) {
    try {
        flatten::Export(request, report);
        return {};
    } catch (const flatten::UsageError& e) {
        return {kExitUsage, e.what()};
    } catch (const asefile::LimitError& e) {
        return {kExitFailure, flatten::WithLimitHint(e)};
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception because the text of its what() is up to the standard
        // library.
        return {kExitFailure, "out of memory"};
    } catch (const std::exception& e) {
        return {kExitFailure, e.what()};
    }
}

}  // namespace aseflatten
