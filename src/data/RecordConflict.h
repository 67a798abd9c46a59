#pragma once

#include "common/AppError.h"

// A change that met someone else's: the record was changed or deleted by another
// user since it was read. Callers that can offer a choice catch it; elsewhere it is
// an ordinary failure with its own message.
class RecordConflict : public AppError {
public:
    enum class Kind { Changed, Removed };

    RecordConflict(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
