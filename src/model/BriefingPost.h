#pragma once

#include "data/RecoveryCopies.h"

#include <QString>
#include <optional>

class Project;
class RecordConflict;

// Puts a briefing's changes into its record. When the record refuses them (on a server:
// someone else stored the briefing since, or has it in hand; anywhere: it was deleted)
// they are never written over the other's: the user chooses to keep them as a new
// briefing beside it, to give them up, or to keep them where they are.
class BriefingPost {
public:
    explicit BriefingPost(Project& project);

    // Changes on screen. Answers the briefing they went into, 0 when the user gave them
    // up; throws CommandCancelled when the user keeps them on screen, unstored.
    qint64 post(qint64 id, const QString& name, const QString& file);
    // The changes of a recovery copy, made on the copy's row version. Answers the
    // briefing they went into (0 when the user gave them up); none when the user wants
    // the copy offered again next time.
    std::optional<qint64> restore(const RecoveryCopies::Copy& copy);

private:
    enum class Answer { KeptBeside, GivenUp, Stay };
    Answer keepBeside(const RecordConflict& conflict, qint64 id, const QString& file, const QString& newName,
                      const QString& stay, qint64& keptIn);
    qint64 postGone(const QString& name, const QString& file);

    Project& m_project;
};
