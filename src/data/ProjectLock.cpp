#include "data/ProjectLock.h"

#include "data/ProjectLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A lock line is short; a bigger file is not read further.
constexpr qint64 largestLock = 4096;
// Attempts at taking a lock that vanishes or changes while it is looked at.
constexpr int attempts = 3;

QString escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u',', QStringLiteral("\\,"));
    text.replace(u';', QStringLiteral("\\;"));
    return text;
}

// The fields of a line up to its closing ";"; empty when the line has none (a lock
// being written right now, or not a lock at all).
QStringList fieldsOf(const QString& line)
{
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size())
            fields.last() += line[++i];
        else if (c == u',')
            fields << QString();
        else if (c == u';')
            return fields;
        else
            fields.last() += c;
    }
    return {};
}

QString thisHost()
{
    return QSysInfo::machineHostName();
}

QByteArray thisMachine()
{
    // Only what cannot break the line: the id is hexadecimal.
    const QByteArray id = QSysInfo::machineUniqueId();
    for (char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-')
            return {};
    }
    return id;
}

// Reads a lock file; nullopt when there is none (any more).
std::optional<QByteArray> readLock(const QString& path, bool& unreadable)
{
    unreadable = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return file.read(largestLock);
    if (!file.exists())
        return std::nullopt;
    unreadable = true;
    return QByteArray();
}

} // namespace

ProjectLock::Holder ProjectLock::Holder::ofThisProcess()
{
    Holder holder;
    if (const passwd* account = ::getpwuid(::geteuid())) {
        holder.login = QString::fromLocal8Bit(account->pw_name);
        // The GECOS field: the full name, then office and telephones after commas.
        holder.fullName = QString::fromLocal8Bit(account->pw_gecos).section(u',', 0, 0).trimmed();
    }
    if (holder.login.isEmpty())
        holder.login = qEnvironmentVariable("USER", QString::number(::geteuid()));
    holder.host = thisHost();
    const QDateTime now = QDateTime::currentDateTime();
    holder.opened = now.toOffsetFromUtc(now.offsetFromUtc());
    holder.process = ProcessIdentity::current();
    holder.machine = thisMachine();
    return holder;
}

QByteArray ProjectLock::Holder::toLine() const
{
    const QStringList fields{escaped(fullName),  escaped(login),
                             escaped(host),      opened.toString(Qt::ISODate),
                             process.toString(), QString::fromLatin1(machine)};
    return (fields.join(u',') + u';').toUtf8();
}

std::optional<ProjectLock::Holder> ProjectLock::Holder::parse(const QByteArray& line)
{
    const QStringList fields = fieldsOf(QString::fromUtf8(line));
    if (fields.size() < 5)
        return std::nullopt;
    Holder holder;
    holder.fullName = fields[0];
    holder.login = fields[1];
    holder.host = fields[2];
    holder.opened = QDateTime::fromString(fields[3], Qt::ISODate);
    // LibreOffice's own lock files give the time so.
    if (!holder.opened.isValid())
        holder.opened = QDateTime::fromString(fields[3], QStringLiteral("dd.MM.yyyy HH:mm"));
    holder.process = ProcessIdentity::parse(fields[4]);
    holder.machine = fields.value(5).toLatin1();
    return holder;
}

QString ProjectLock::Holder::userName() const
{
    if (login.isEmpty())
        return fullName;
    if (fullName.isEmpty() || fullName == login)
        return login;
    return QStringLiteral("%1（%2）").arg(fullName, login);
}

bool ProjectLock::Holder::isThisHost() const
{
    if (host.isEmpty() || host.compare(thisHost(), Qt::CaseInsensitive) != 0)
        return false;
    return machine.isEmpty() || thisMachine().isEmpty() || machine == thisMachine();
}

bool ProjectLock::Holder::isThisUser() const
{
    return isThisHost() && login == ofThisProcess().login;
}

ProjectLock::ProjectLock(const QString& projectPath)
    : m_key(keyOf(projectPath))
    , m_lockFile(lockFileOf(projectPath))
{
}

ProjectLock::~ProjectLock()
{
    unlock();
}

ProjectLock::Made ProjectLock::make()
{
    const QByteArray line = Holder::ofThisProcess().toLine();
    const int fd =
        ::open(QFile::encodeName(m_lockFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    bool written = true;
    for (qsizetype done = 0; written && done < line.size();) {
        const ssize_t count = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (count > 0)
            done += count;
        else if (count < 0 && errno != EINTR)
            written = false;
    }
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written) {
        // A half lock would stop everyone else: it goes (a full disk, a quota).
        ::unlink(QFile::encodeName(m_lockFile).constData());
        return Made::Failed;
    }
    m_written = line;
    return Made::Made;
}

ProjectLock::State ProjectLock::judge(const QByteArray& content)
{
    m_met = content;
    const std::optional<Holder> holder = Holder::parse(content);
    m_holder = holder.value_or(Holder());
    if (!holder)
        return State::HeldByOther;
    // Only a process of this computer can be looked up; one that named no process
    // (another program's lock) is taken as alive.
    if (holder->isThisHost() && holder->process.isValid() && !holder->process.isAlive())
        return State::Unlocked;
    return holder->isThisUser() ? State::HeldElsewhere : State::HeldByOther;
}

ProjectLock::State ProjectLock::lock()
{
    if (m_state == State::Locked)
        return m_state;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Made made = make();
        if (made == Made::Made)
            return m_state = State::Locked;
        if (made == Made::Failed)
            return m_state = State::Unavailable;
        bool unreadable = false;
        std::optional<QByteArray> content = readLock(m_lockFile, unreadable);
        // Made a moment ago and not yet written: its line follows at once.
        for (int wait = 0; content && !unreadable && !Holder::parse(*content) && wait < 5; ++wait) {
            QThread::msleep(20);
            content = readLock(m_lockFile, unreadable);
        }
        if (!content)
            continue; // let go meanwhile
        m_state = judge(*content);
        if (m_state != State::Unlocked)
            return m_state;
        // Its process has ended: the lock goes, unless someone has replaced it meanwhile.
        if (readLock(m_lockFile, unreadable) == content)
            QFile::remove(m_lockFile);
    }
    return m_state = State::HeldByOther;
}

ProjectLock::State ProjectLock::takeOver()
{
    if (m_state != State::HeldElsewhere && m_state != State::HeldByOther)
        return lock();
    bool unreadable = false;
    const std::optional<QByteArray> content = readLock(m_lockFile, unreadable);
    if (content && *content == m_met)
        QFile::remove(m_lockFile);
    m_state = State::Unlocked;
    const Made made = make();
    if (made == Made::Made)
        return m_state = State::Locked;
    if (made == Made::Failed)
        return m_state = State::Unavailable;
    // Someone else took it meanwhile: say who.
    return lock();
}

void ProjectLock::unlock()
{
    if (m_state == State::Locked) {
        bool unreadable = false;
        // Never someone else's: a lock taken over from us stays.
        if (readLock(m_lockFile, unreadable) == m_written)
            QFile::remove(m_lockFile);
    }
    m_written.clear();
    m_state = State::Unlocked;
}

QString ProjectLock::keyOf(const QString& path)
{
    return ProjectLocation::ofFile(path).key();
}

QString ProjectLock::lockFileOf(const QString& projectPath)
{
    const QFileInfo key(keyOf(projectPath));
    return QDir(key.absolutePath()).filePath(QStringLiteral(".~lock.%1#").arg(key.fileName()));
}
