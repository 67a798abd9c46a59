#include "common/CommandGuard.h"

#include "common/AppError.h"
#include "common/Prompter.h"

#include <exception>

void runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const AppError& error) {
        Prompter::current().error({}, error.message());
    } catch (const std::exception& error) {
        Prompter::current().error({}, QString::fromLocal8Bit(error.what()));
    }
}
