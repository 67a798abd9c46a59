// The request/answer channel against real processes (cat answers each line with the
// line itself, sleep never answers, true ends at once, cat /dev/zero never ends a line),
// the protocol's lines, and the worker's service loop in this process.

#include "common/AppError.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerService.h"

#include <QJsonDocument>
#include <QtTest>
#include <new>

// Qt Test runs each private slot as a test, and each slot ending in _data feeds rows to the test
// of the same name through QFETCH; no slot shares state with another, so each builds its own
// channel or service.
class TestWorkerChannel : public QObject {
    Q_OBJECT

private slots:
    // With cat as the worker, every request line comes back unchanged, so the answer's kind equals
    // the request's kind.
    void answersInTurn()
    {
        WorkerChannel channel(QStringLiteral("cat"));
        for (int n = 0; n < 3; ++n) {
            const QJsonObject answer = channel.request({{QStringLiteral("kind"), QStringLiteral("echo")}});
            QCOMPARE(answer.value(QStringLiteral("kind")).toString(), QStringLiteral("echo"));
        }
        // All three requests went to one process, so the channel keeps a worker running between
        // requests instead of starting one for each.
        QCOMPARE(channel.starts(), 1);
    }

    // Requests sent while others are in flight: answered in the order sent, with both
    // answers possibly in one read; a worker that dies drops every request it held.
    void queuedRequestsAnswerInOrder()
    {
        WorkerChannel channel(QStringLiteral("cat"));
        // send does not wait for an answer, so cat gets all three lines before any answer is read,
        // and inFlight counts 3.
        for (int n = 1; n <= 3; ++n)
            channel.send(QJsonObject{{QStringLiteral("n"), n}});
        QCOMPARE(channel.inFlight(), 3);
        for (int n = 1; n <= 3; ++n) {
            std::optional<QJsonObject> answer;
            // answer() yields nothing until a whole answer has arrived, so the loop waits on the
            // channel for up to 5000 ms and then asks again.
            while (!(answer = channel.answer()))
                WorkerChannel::waitForAny({&channel}, 5000);
            QCOMPARE(answer->value(QStringLiteral("n")).toInt(), n);
            // Each answer taken leaves one request fewer in flight: after the second answer, 3 - 2
            // = 1 remains.
            QCOMPARE(channel.inFlight(), 3 - n);
        }
        QVERIFY(!channel.isBusy());

        // head answers the first line and ends.
        WorkerChannel mortal(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
        // head echoes only the first of these two lines and then exits, so the second request is
        // still held when the process ends.
        mortal.send(QJsonObject{{QStringLiteral("n"), 1}});
        mortal.send(QJsonObject{{QStringLiteral("n"), 2}});
        std::optional<QJsonObject> first;
        while (!(first = mortal.answer()))
            WorkerChannel::waitForAny({&mortal}, 5000);
        QCOMPARE(first->value(QStringLiteral("n")).toInt(), 1);
        QCOMPARE(mortal.inFlight(), 1);
        // Asking for the held request throws once the end of the process is seen; QFAIL is reached
        // only if an answer turns up instead.
        try {
            while (!mortal.answer())
                WorkerChannel::waitForAny({&mortal}, 5000);
            QFAIL("the ended worker answered");
        } catch (const WorkerFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("工作进程意外结束。"));
        }
        QCOMPARE(mortal.inFlight(), 0);
    }

    // sleep 600 reads nothing and never writes, and true exits before reading, so the rows cover
    // the silent case and the dead case.
    void silentOrDeadWorkerIsReplaced_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("stops answering") << "sleep" << QStringList{"600"} << "工作进程在 1 秒内没有回答。";
        QTest::newRow("dies") << "true" << QStringList{} << "工作进程意外结束。";
    }

    void silentOrDeadWorkerIsReplaced()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        WorkerChannel channel(program, arguments);
        // A 300 ms limit makes the silent row give up quickly.
        channel.setTimeout(300);
        // After each failure the channel has no process. The next request starts a fresh one, so
        // starts() reads 1 after the first attempt and 2 after the second.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                channel.request({{QStringLiteral("kind"), QStringLiteral("echo")}});
                QFAIL("the worker answered");
            } catch (const WorkerFailure& failure) {
                QCOMPARE(failure.message(), reason);
            }
            // The worker given up is gone; the next request starts a new one.
            QVERIFY(!channel.isRunning());
            QCOMPARE(channel.starts(), attempt);
        }
    }

    void missingProgram()
    {
        // A program that cannot be started must surface as a WorkerFailure from request, not as a
        // hang or an empty answer.
        WorkerChannel channel(QStringLiteral("/nonexistent/briefing-render"));
        QVERIFY_THROWS_EXCEPTION(WorkerFailure, channel.request({}));
    }

    // A worker that never ends its line is ended before the window's memory fills.
    void endlessAnswerEndsTheWorker()
    {
        // cat /dev/zero writes zero bytes forever with no newline, so no answer line can ever end.
        WorkerChannel channel(QStringLiteral("cat"), {QStringLiteral("/dev/zero")});
        try {
            channel.request({});
            QFAIL("the worker answered");
        } catch (const WorkerFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("工作进程的回答过长。"));
        }
        QVERIFY(!channel.isRunning());
    }

    // Every field, binary bytes and any text included, comes out of a line as it went in.
    void linesCarryEverything()
    {
        QByteArray bytes;
        // All 256 byte values, NUL included, plus bytes that are not valid UTF-8, must survive
        // being carried inside a JSON field.
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        WorkerRequest request(WorkerTask::compose);
        // Quotes and a newline must be escaped for the request to stay on a single compact line.
        request.name = QStringLiteral("名称 \"引号\"\n换行");
        request.source = QStringLiteral("/tmp/源 文件.docx");
        request.style = QStringLiteral("style.dat");
        request.target = QStringLiteral("target.docx");
        request.bytes = bytes;
        // A key containing '=' and a value containing a tab must come through, and so must a null
        // QString value.
        request.fields = {{QStringLiteral("施工单位=X"), QStringLiteral("值\t二")},
                          {QStringLiteral("空"), {}}};
        request.allowEmpty = true;
        const auto line = QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact);
        const std::optional<WorkerRequest> back =
            WorkerRequest::fromJson(QJsonDocument::fromJson(line).object());
        QVERIFY(back);
        QCOMPARE(int(back->task), int(request.task));
        QCOMPARE(back->name, request.name);
        QCOMPARE(back->source, request.source);
        QCOMPARE(back->style, request.style);
        QCOMPARE(back->target, request.target);
        QCOMPARE(back->bytes, bytes);
        QCOMPARE(back->fields, request.fields);
        QVERIFY(back->allowEmpty);
        // An unknown task name yields an empty optional rather than some default task.
        QVERIFY(!WorkerRequest::fromJson({{QStringLiteral("task"), QStringLiteral("format the disk")}}));

        // A failure answer still carries pages and bytes, so every field is written whatever ok
        // says.
        WorkerAnswer answer = WorkerAnswer::failure(WorkerReason::resultUnreadable, QStringLiteral("说明"));
        answer.pages = 3;
        answer.text = QString();
        answer.bytes = bytes;
        const WorkerAnswer read = WorkerAnswer::fromJson(answer.toJson());
        QVERIFY(!read.ok);
        QCOMPARE(int(read.reason), int(WorkerReason::resultUnreadable));
        QCOMPARE(read.error, answer.error);
        QCOMPARE(read.pages, 3);
        QCOMPARE(read.bytes, bytes);
        // An empty text is a text; none is none.
        answer.text = QStringLiteral("");
        // An empty but non-null text must stay non-null after the round trip, while success() with
        // no text reads back as null.
        QVERIFY(!WorkerAnswer::fromJson(answer.toJson()).text.isNull());
        QVERIFY(WorkerAnswer::fromJson(WorkerAnswer::success().toJson()).text.isNull());
        // An unknown reason string reads back as WorkerReason::failed.
        QCOMPARE(int(WorkerAnswer::fromJson({{QStringLiteral("reason"), QStringLiteral("new")}}).reason),
                 int(WorkerReason::failed));
    }

    // A document's bytes travel raw after the line and come back whole, whatever they
    // hold and however many pipe-fulls they take (cat answers with the request itself).
    void bytesTravelRaw_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray every;
        for (int i = 0; i < 256; ++i)
            every.append(char(i));
        QTest::newRow("every byte value") << every;
        // These bytes hold newlines and something that looks like a protocol line; a reader that
        // split the raw bytes on newlines would misread them.
        QTest::newRow("line ends and braces") << QByteArray("\n\n}{\"id\":9}\n");
        // Empty and none differ: QByteArray("") is empty but not null, QByteArray() is null, and
        // the nullness check below keeps them apart.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("none") << QByteArray();
        // 256 × 12 × 1024 = 3,145,728 bytes, far more than a 64 KiB Linux pipe buffer, so writing
        // and reading take many chunks.
        QTest::newRow("many pipe-fulls") << every.repeated(12 * 1024);
    }

    void bytesTravelRaw()
    {
        QFETCH(QByteArray, bytes);
        WorkerChannel channel(QStringLiteral("cat"));
        // A second round on the same process shows the stream is still aligned after the raw
        // bytes; starts() stays 1.
        for (int n = 0; n < 2; ++n) {
            WorkerRequest request(WorkerTask::compose);
            request.name = QStringLiteral("素材 %1").arg(n);
            request.bytes = bytes;
            // ask sends the message and reads the echoed request back as a WorkerAnswer, so its
            // bytes must equal what was sent.
            const WorkerAnswer echo = channel.ask(request);
            QCOMPARE(echo.bytes, bytes);
            QCOMPARE(echo.bytes.isNull(), bytes.isNull());
            // The same through the JSON view of an answer.
            channel.send(request);
            std::optional<QJsonObject> json;
            while (!(json = channel.answer()))
                WorkerChannel::waitForAny({&channel}, 1000);
            QCOMPARE(WorkerAnswer::fromJson(*json).bytes, bytes);
        }
        QCOMPARE(channel.starts(), 1);
    }

    // A worker whose bytes do not add up is ended, whatever it claims.
    void brokenBytesEndTheWorker_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason");
        // Each script reads the request line, prints a header announcing byteCount, and then
        // either stalls, exits or sends too few bytes.
        QTest::newRow("more than an answer holds")
            << R"(read l; printf '{"id":1,"byteCount":1000000000000}\n'; exec sleep 600)"
            << "工作进程的回答过长。";
        QTest::newRow("count not a size")
            << R"(read l; printf '{"id":1,"byteCount":"ten"}\n'; exec sleep 600)"
            << "工作进程的回答无法识别。";
        QTest::newRow("negative count") << R"(read l; printf '{"id":1,"byteCount":-4}\n'; exec sleep 600)"
                                        << "工作进程的回答无法识别。";
        // 10 bytes announced, 3 sent, then the shell exits, so the channel sees the end before the
        // count is met.
        QTest::newRow("ends before its bytes") << R"(read l; printf '{"id":1,"byteCount":10}\nabc')"
                                               << "工作进程意外结束。";
        // Same 3 of 10 bytes, but the process then stays alive, so the 500 ms timeout ends it.
        QTest::newRow("bytes never come")
            << R"(read l; printf '{"id":1,"byteCount":10}\nabc'; exec sleep 600)"
            << "工作进程在 1 秒内没有回答。";
    }

    void brokenBytesEndTheWorker()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        WorkerChannel channel(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        channel.setTimeout(500);
        WorkerRequest request(WorkerTask::compose);
        // One raw byte after the request line makes the message a line plus bytes, as in real
        // traffic.
        request.bytes = QByteArray("x");
        try {
            channel.ask(request);
            QFAIL("the worker answered");
        } catch (const WorkerFailure& failure) {
            QCOMPARE(failure.message(), reason);
        }
        QVERIFY(!channel.isRunning());
    }

    // The service hands the bytes after a line to the handler and sends its answer's
    // bytes raw after the answer's line.
    void serviceTakesAndGivesBytes()
    {
        WorkerService service;
        service.add(WorkerTask::compose, [](const WorkerRequest& request) {
            WorkerAnswer answer = WorkerAnswer::success();
            answer.bytes = request.bytes + request.bytes;
            return answer;
        });
        WorkerRequest request(WorkerTask::compose);
        // The length is given explicitly, so the NUL is kept: 5 bytes that include a newline.
        request.bytes = QByteArray("a\nb\0c", 5);
        const QByteArray message = request.toMessage(3);
        // Compact JSON escapes any newline inside a string, so the first newline ends the line
        // even though the bytes hold one too.
        const qsizetype end = message.indexOf('\n');
        QCOMPARE(message.mid(end + 1), request.bytes);
        const QByteArray answer = service.answerLine(message.left(end), nullptr, message.mid(end + 1));
        const qsizetype answerEnd = answer.indexOf('\n');
        const QJsonObject line = QJsonDocument::fromJson(answer.left(answerEnd)).object();
        QCOMPARE(line.value(QStringLiteral("id")).toInt(), 3);
        // The handler doubles the 5 bytes, so the answer line announces byteCount 10.
        QCOMPARE(WorkerProtocol::byteCount(line), std::optional<qint64>(10));
        // fromMessage joins the parsed line with the raw bytes that follow the line's newline.
        const WorkerAnswer read = WorkerAnswer::fromMessage(line, answer.mid(answerEnd + 1));
        QVERIFY(read.ok);
        QCOMPARE(read.bytes, request.bytes + request.bytes);
    }

    // Whatever a handler throws becomes an answer: the worker goes on with the next.
    void serviceAnswersWhateverHappens_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("error");
        QTest::newRow("message") << QByteArray(R"({"task":"check","name":"app","id":7})")
                                 << int(WorkerReason::failed) << "文件坏了";
        // std::bad_alloc is answered as refused with the memory-limit message, not as a plain
        // failure.
        QTest::newRow("out of memory") << QByteArray(R"({"task":"check","name":"alloc","id":7})")
                                       << int(WorkerReason::refused) << "文档所需的内存超出限制。";
        QTest::newRow("other exception")
            << QByteArray(R"({"task":"check","name":"other","id":7})") << int(WorkerReason::failed) << "odd";
        // A known task with no registered handler gets an error that names the task.
        QTest::newRow("task without handler")
            << QByteArray(R"({"task":"render","id":7})") << int(WorkerReason::failed) << "未知的请求：render";
        QTest::newRow("not a request")
            << QByteArray(R"({"task":"?","id":7})") << int(WorkerReason::failed) << "请求无法识别。";
        // Text that is not JSON has no readable id, so the id check at the end is skipped for this
        // row.
        QTest::newRow("not JSON") << QByteArray("{\"id\":7, garbage") << int(WorkerReason::failed)
                                  << "请求无法识别。";
    }

    void serviceAnswersWhateverHappens()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, reason);
        QFETCH(QString, error);
        WorkerService service;
        int before = 0;
        // The before-each callback must run exactly once per line, including lines that are not
        // requests.
        service.setBeforeEach([&before] {
            ++before;
            return true;
        });
        // The handler always throws; which exception it throws depends on the request's name.
        service.add(WorkerTask::check, [](const WorkerRequest& request) -> WorkerAnswer {
            if (request.name == QLatin1String("app"))
                throw AppError(QStringLiteral("文件坏了"));
            if (request.name == QLatin1String("alloc"))
                throw std::bad_alloc();
            throw std::runtime_error("odd");
        });
        const QByteArray answerLine = service.answerLine(line);
        QVERIFY(answerLine.endsWith('\n'));
        // QJsonDocument::fromJson accepts the trailing newline as whitespace.
        const QJsonObject json = QJsonDocument::fromJson(answerLine).object();
        const WorkerAnswer answer = WorkerAnswer::fromJson(json);
        QVERIFY(!answer.ok);
        QCOMPARE(int(answer.reason), reason);
        QCOMPARE(answer.error, error);
        QCOMPARE(before, 1);
        // Wherever the request's id can be read, the answer echoes it, even on failure.
        if (!line.contains("garbage"))
            QCOMPARE(json.value(QStringLiteral("id")).toInt(), 7);
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, and the moc include is needed because
// Q_OBJECT sits in this .cpp.
QTEST_GUILESS_MAIN(TestWorkerChannel)
#include "tst_workerchannel.moc"
