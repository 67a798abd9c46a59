#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>

struct zip;

// The engine's own pictures for its commands (".uno:Bold" → cmd/sc_bold.svg), read
// from the icon theme archive LibreOffice installs beside its program folder. The
// archive is an installed file of the engine, not a document. A command without a
// picture, or an engine without the archive, gets a null icon: the caller shows text.
class CommandIcons {
public:
    // The archive of the installed engine.
    static CommandIcons& installed();
    // Reads the archive at path; a missing or unreadable one gives no icons.
    explicit CommandIcons(const QString& archive);
    ~CommandIcons();
    CommandIcons(const CommandIcons&) = delete;
    CommandIcons& operator=(const CommandIcons&) = delete;

    QIcon icon(const QByteArray& command) const;
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Closer> m_zip; // read when a picture is first asked for
    QHash<QString, qint64> m_entries;   // picture name → entry, shared pictures resolved
    mutable QHash<QByteArray, QIcon> m_icons;
};
