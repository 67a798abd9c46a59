/*
 * Two timers watch the connection. m_look checks each second whether the connection is still open;
 * the first time it finds it closed, it marks the server lost, stops checking and emits lost once.
 * m_retry then fires once after three seconds and starts a background probe that opens a new
 * connection configured like the watched one. If the probe reaches the server, back is emitted;
 * otherwise the retry timer starts again. watch() resets this for a new session.
 */
#include "data/ServerSessionWatch.h"

#include "common/Background.h"
#include "data/Connection.h"

ServerSessionWatch::ServerSessionWatch(Connection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_look.setInterval(lookInterval);
    connect(&m_look, &QTimer::timeout, this, &ServerSessionWatch::look);
    m_retry.setInterval(retryInterval);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ServerSessionWatch::tryAgain);
}

// A probe that is still running is waited for, so its thread is never deleted while it runs.
ServerSessionWatch::~ServerSessionWatch()
{
    if (m_probe) {
        m_probe->wait();
        delete m_probe;
    }
}

void ServerSessionWatch::watch()
{
    m_lost = false;
    m_retry.stop();
    m_look.start();
}

void ServerSessionWatch::look()
{
    if (m_lost || m_connection.isOpen())
        return;
    m_lost = true;
    m_look.stop();
    // Before it is said: the message may wait for the user while the server comes back.
    m_retry.start();
    emit lost(QStringLiteral("与服务器 %1 的连接已断开（服务器停止或网络中断）。\n"
                             "窗口中的内容和修改都还在；服务器恢复后程序会自动重新连接，也可以按 F5。")
                  .arg(m_connection.describe()));
}

void ServerSessionWatch::stillLost()
{
    if (m_lost)
        m_retry.start();
}

void ServerSessionWatch::tryAgain()
{
    // At most one probe runs at a time, and none runs once the loss has been taken up.
    if (!m_lost || m_probe)
        return;
    auto reached = std::make_shared<bool>(false);
    // The probe's connection is made, used and ended on its thread.
    auto seed = std::make_shared<Connection>();
    seed->configureLike(m_connection);
    m_probe = runInBackground(
        this,
        [seed, reached] {
            Connection probe;
            probe.configureLike(*seed);
            probe.database();
            *reached = true;
        },
        [this, reached](const std::optional<AppError>&) {
            m_probe->wait();
            delete std::exchange(m_probe, nullptr);
            // By now a watch() call may have cleared the loss.
            if (!m_lost)
                return; // taken up meanwhile (F5)
            if (*reached)
                emit back();
            else
                m_retry.start();
        });
}
