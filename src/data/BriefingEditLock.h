#pragma once

#include "data/SqlStatement.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class Connection;

// One briefing, one editor, for a project on a server: the first change to a briefing
// takes the server's advisory lock (project, briefing) on the project's connection and
// notes who holds it (name, host, since) for the others to read. A lock lives as long
// as its connection: a program that is killed lets go of its briefings with it. The
// project itself (briefing 0) is held shared by everyone who has it open, so the list
// of projects can say who is in it.
class BriefingEditLock {
public:
    struct Holder {
        QString name;
        QString host;
        QDateTime since;
    };

    BriefingEditLock(Connection& connection, qint64 projectId);
    ~BriefingEditLock();
    BriefingEditLock(const BriefingEditLock&) = delete;
    BriefingEditLock& operator=(const BriefingEditLock&) = delete;

    // The name and host noted with every lock this takes.
    void setEditor(const QString& name, const QString& host);
    // Takes the briefing for this connection; when someone else holds it, says who and
    // takes nothing. Throws AppError when the server cannot be asked.
    std::optional<Holder> take(qint64 briefingId);
    bool holds(qint64 briefingId) const { return m_held.contains(briefingId); }
    // Who else has the briefing, without taking it or telling anyone; nothing when no
    // one (or this connection) has it.
    std::optional<Holder> holder(qint64 briefingId);
    QList<qint64> held() const { return m_held.values(); }
    void release(qint64 briefingId);
    // Notes this connection among those who have the project open.
    void joinProject();
    // Lets go of every briefing and of the project.
    void releaseAll();
    // The connection was lost and opened again: the server let go of everything the old
    // session held. Forgets it without asking the server; returns the briefings held.
    QList<qint64> forgetSession();

    // "张三 正在编辑此交底（自 10:32 起）"
    static QString refusal(const Holder& holder);

private:
    // Who the server's notes say has the briefing (its lock is someone else's).
    Holder notedHolder(qint64 briefingId);
    bool ask(const SqlStatement& statement);
    void note(qint64 briefingId);

    Connection& m_connection;
    qint64 m_projectId;
    QString m_name;
    QString m_host;
    QSet<qint64> m_held;
    bool m_joined = false;
};
