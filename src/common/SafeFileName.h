#pragma once

#include <QSet>
#include <QString>

// Names that come from a file someone else made (a project's folders and briefings)
// turned into file names that stay where they are put: no separators, no "." or "..",
// no control characters, no leading dot, nothing a Windows disk refuses, not too long.
namespace SafeFileName {

// The longest name made here, in UTF-8 bytes, before a number and an extension are
// added: well below the 255 bytes a Linux file system allows.
inline constexpr int maxBytes = 200;

// One path component made of name: the characters above replaced by "_", blanks and
// dots cut from both ends, cut to maxBytes on a character boundary, a device name of
// Windows (CON, NUL, COM1 …) given a leading "_", and "未命名" for what is left empty.
QString component(const QString& name);

} // namespace SafeFileName

// The names already given in one folder; a name given twice is numbered "名称 (2)".
// Names are compared without regard to letter case, as a Windows or USB disk would.
class UniqueFileNames {
public:
    // The safe form of name with extension (".docx", or empty for a folder), numbered
    // when that file name was given before.
    QString take(const QString& name, const QString& extension = {});

private:
    QSet<QString> m_taken; // lower case
};
