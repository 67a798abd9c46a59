#pragma once

#include "data/ServerAddress.h"

#include <QString>

// Which library the program uses, kept in Config.ini, section [Library]: Kind (file
// or server), Host, Port, Database, User and SslMode. The server's fields are kept
// while the file is chosen, so that switching back finds them. Never a password.
class LibrarySettings {
public:
    enum class Kind { File, Server };

    Kind kind = Kind::File;
    ServerAddress server;

    // Missing or invalid values take their defaults: Kind file, Port 5432, SslMode
    // prefer.
    static LibrarySettings read(const QString& configFile);
    // Writes every key of the section (and removes a Password someone put there).
    // Throws AppError when the file cannot be written.
    void write(const QString& configFile) const;

    friend bool operator==(const LibrarySettings&, const LibrarySettings&) = default;
};
