#include "common/CommandGuard.h"

#include "common/AppError.h"
#include "common/Prompter.h"

bool runCommand(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const CommandCancelled&) {
        return false;
    } catch (...) {
        // Shown, not dropped: whatever was thrown must not reach the event loop.
        const AppError error = AppError::fromCurrent();
        Prompter::current().error({}, error.message(), error.detail());
        return false;
    }
}
