#pragma once

#include <QByteArray>
#include <QString>

// Whole files in and out, for fixtures and checks.
QByteArray readFile(const QString& path); // empty when the file cannot be read
bool writeFile(const QString& path, const QByteArray& bytes);
