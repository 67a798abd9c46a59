#include "common/AppError.h"

#include <exception>
#include <new>

AppError AppError::fromCurrent()
{
    try {
        throw;
    } catch (const AppError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return AppError(QStringLiteral("内存不足，操作没有完成。请关闭其他程序后重试。"));
    } catch (const std::exception& error) {
        return AppError(QStringLiteral("发生意外错误，操作没有完成。"), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // A type of no library we know: nothing more to tell than that it happened.
        return AppError(QStringLiteral("发生未知错误，操作没有完成。"));
    }
}
