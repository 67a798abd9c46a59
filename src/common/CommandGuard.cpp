#include "common/CommandGuard.h"

#include "common/AppError.h"
#include "common/Prompter.h"

#include <exception>

void runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const AppError& error) {
        Prompter::current().error({}, error.message(), error.detail());
    } catch (const std::exception& error) {
        Prompter::current().error({}, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Whatever else is thrown (a library's own type) must not reach the event loop.
        Prompter::current().error({}, QStringLiteral("发生未知错误，操作没有完成。"));
    }
}
