#pragma once

#include <QObject>
#include <QTimer>

class Connection;
class QThread;

// Notices that the server of a listening connection went away while nothing was being
// asked of it (the server stopped, the session was ended), and when it can be reached
// again. The first the driver tells: listening, it reads the session's end from its
// socket and closes; that is looked at every second, with no word to the server. The
// second is asked on a thread of its own, so that a host that does not answer never
// holds up the window.
class ServerSessionWatch : public QObject {
    Q_OBJECT

public:
    explicit ServerSessionWatch(Connection& connection, QObject* parent = nullptr);
    ~ServerSessionWatch() override;

    // Follows the connection's present session (after it listens on a channel).
    void watch();
    bool isLost() const { return m_lost; }
    // Taking up the server after back() failed: it is tried again later.
    void stillLost();

    // How often the connection is looked at, and a lost server tried again (ms).
    static constexpr int lookInterval = 1000;
    static constexpr int retryInterval = 3000;

signals:
    // Once per loss.
    void lost(const QString& message);
    // The server answers again (the connection itself is opened by its next use).
    void back();

private:
    void look();
    void tryAgain();

    Connection& m_connection;
    QTimer m_look;
    QTimer m_retry;
    QThread* m_probe = nullptr;
    bool m_lost = false;
};
