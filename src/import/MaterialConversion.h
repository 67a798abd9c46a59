#pragma once

#include "import/FolderImportCheck.h"

#include <QStringList>
#include <functional>
#include <optional>

class Connection;

struct ConversionOutcome {
    int converted = 0;
    QStringList failed; // "名称：原因", one a material left as it was
};

// Materials stored in an old format (.doc, .rtf) made .docx by the engine of rendering
// workers, each loaded again and checked, so that generation composes them natively.
// All are written back in one transaction once every one is converted: cancelled,
// nothing changes.
namespace MaterialConversion {

// done: materials converted or given up so far. Returns false to cancel.
using Progress = std::function<bool(int done, int total)>;

// Nothing when cancelled. Throws AppError when the library refuses the change.
std::optional<ConversionOutcome> run(Connection& library, ImportOptions options,
                                     const Progress& progress = {});

} // namespace MaterialConversion
