#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Paragraph style names as the engine knows them ("Heading 1") and as a Word user in
// China reads them (标题 1). Styles of the document's own keep their names.
namespace StyleNames {

QString shown(const QString& engineName);
// The paragraph styles of the engine's answer to getCommandValues(".uno:StyleApply"),
// in its order, without styles that only the engine's own documents use.
QStringList paragraphStyles(const QByteArray& commandValues);

} // namespace StyleNames
