#pragma once

#include <QByteArray>

// Tells a password-protected Word file from its bytes alone, before any engine or
// composer sees it. Reads the OLE compound file format itself, bounded by the bytes
// given: every chain is checked for loops and sectors outside the file, every size
// against what is really there; it never throws and takes linear time.
namespace OfficeEncryption {

// True for a compound file holding an "EncryptionInfo" or "EncryptedPackage" stream
// (an encrypted .docx, or any encrypted Office Open XML file), or a Word 97-2003
// document whose WordDocument stream has the encrypted flag set. Anything else,
// unreadable or not recognised, is false: whoever loads it decides then.
bool isEncrypted(const QByteArray& bytes);

} // namespace OfficeEncryption
