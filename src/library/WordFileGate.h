#pragma once

#include <QString>

// Lets only files the document engine can load into the library: a damaged, cut-off or
// password-protected file is refused with a message naming it, before anything is
// stored.
namespace WordFileGate {

// Throws AppError when path is not a loadable Word document; refusal ends the message
// and says what did not happen (e.g. "没有导入").
void require(const QString& path, const QString& refusal);

} // namespace WordFileGate
