/*
 * Feeds hostile .docx packages to the five ways the program reads a document and checks the
 * Outcome each one gives. It then checks how ComposingBriefingMaker handles refused and batched
 * materials, the text cap, and the package limits. Each row of survives_data builds one package.
 * Most use docx over Parts; handDocx and HandZip are used when the zip itself must lie. survives
 * then compares asMaterial, asStyle, intoItself, asText and asPackage against the row's five
 * expected outcomes, in that column order. Result, Declined and Refused are the three answers, and
 * a row passes only when all five paths give the expected one.
 */
#include "HostileDocx.h"
#include "ParserPaths.h"
#include "generation/ComposingBriefingMaker.h"
#include "support/EngineForTests.h"

#include <QTest>

using namespace ParserPaths;
using namespace HostileDocx;

// Declaring Outcome and PackageLimits as metatypes lets QTest hold them in data columns and QFETCH
// read them back.
Q_DECLARE_METATYPE(ParserPaths::Outcome)
Q_DECLARE_METATYPE(PackageLimits)

class TestHostileDocx : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestWorkers();
        // The ordinary documents themselves compose: the rows below differ only in what
        // they add.
        QCOMPARE(toString(asMaterial(plainMaterial())), "result");
        QCOMPARE(toString(asStyle(plainStyle())), "result");
        QCOMPARE(toString(intoItself(docx(withBody({})))), "result");
    }

    void survives_data()
    {
        // The five outcome columns are in the order survives checks them: material, style, into
        // itself, text, package.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Outcome>("material");
        QTest::addColumn<Outcome>("style");
        QTest::addColumn<Outcome>("itself");
        QTest::addColumn<Outcome>("text");
        QTest::addColumn<Outcome>("package");
        const Outcome result = Outcome::Result;
        const Outcome declined = Outcome::Declined;
        const Outcome refused = Outcome::Refused;

        // Nesting: the composer refuses parts deeper than it handles; the text walk
        // needs no stack and reads them.
        QTest::newRow("30,000 nested runs")
            << docx(withBody("<w:p>" + nested("<w:r>", "<w:t>深</w:t>", "</w:r>", 30000) + "</w:p>"))
            << refused << refused << refused << result << result;
        // Each cell of the 12,000 tables holds the next table, so the depth comes from tables
        // inside cells rather than from runs, and the three composing paths refuse it just the
        // same.
        QTest::newRow("12,000 nested tables")
            << docx(withBody(nested("<w:tbl><w:tr><w:tc>", "<w:p/>", "</w:tc></w:tr></w:tbl>", 12000)))
            << refused << refused << refused << result << result;
        {
            Parts parts = withBody({});
            // The 30,000 nested bold elements sit inside one style's run properties, so the body
            // stays empty and the depth is reached only through the styles part.
            parts.styles = headingStyle("Deep", "deep", nested("<w:b>", {}, "</w:b>", 30000));
            QTest::newRow("deeply nested style")
                << docx(parts) << refused << refused << refused << result << result;
        }
        {
            Parts parts = withBody({});
            // Here the depth is inside a single abstract numbering definition, and the body never
            // uses the list.
            parts.numbering = "<w:abstractNum w:abstractNumId=\"0\">" +
                              nested("<w:lvl>", {}, "</w:lvl>", 30000) + "</w:abstractNum>";
            QTest::newRow("deeply nested numbering")
                << docx(parts) << refused << refused << refused << result << result;
        }
        {
            // Only a style's headers are parsed for its bookmarks.
            Parts parts = withBody({});
            // The relationship names header1.xml and the extra entry supplies it at
            // word/header1.xml, so the deep header is reachable; the material path still gives a
            // result while style and into-itself refuse.
            parts.rels = relationship("rId7", "header", "header1.xml");
            parts.extra = {
                {QStringLiteral("word/header1.xml"),
                 header(nested("<w:tbl><w:tr><w:tc>", paragraph("页眉"), "</w:tc></w:tr></w:tbl>", 10000))}};
            QTest::newRow("deep header") << docx(parts) << result << refused << refused << result << result;
        }

        // Style chains are walked, not recursed; a cycle declines.
        {
            Parts parts;
            parts.body = paragraph("链", "<w:pStyle w:val=\"s0\"/>");
            // Style s0 is based on s1, s1 on s2, and so on; only s29999 has no basedOn. Font sizes
            // cycle through 20 to 26, so neighbouring styles differ, and the body's paragraph uses
            // s0, so resolving it walks all 30,000 links.
            for (int i = 0; i < 30000; ++i)
                parts.styles += "<w:style w:type=\"paragraph\" w:styleId=\"s" + QByteArray::number(i) +
                                "\"><w:name w:val=\"chain " + QByteArray::number(i) + "\"/>" +
                                (i + 1 < 30000 ? "<w:basedOn w:val=\"s" + QByteArray::number(i + 1) + "\"/>"
                                               : QByteArray()) +
                                "<w:rPr><w:sz w:val=\"" + QByteArray::number(20 + i % 7) +
                                "\"/></w:rPr></w:style>";
            QTest::newRow("30,000-long basedOn chain")
                << docx(parts) << result << result << result << result << result;
        }
        {
            Parts parts;
            parts.body = paragraph("环", "<w:pStyle w:val=\"a\"/>");
            // a and b name each other as their base; the style path still gives a result, while
            // material and into-itself decline.
            parts.styles = "<w:style w:type=\"paragraph\" w:styleId=\"a\"><w:basedOn w:val=\"b\"/></w:style>"
                           "<w:style w:type=\"paragraph\" w:styleId=\"b\"><w:basedOn w:val=\"a\"/></w:style>";
            QTest::newRow("basedOn cycle")
                << docx(parts) << declined << result << declined << result << result;
        }
        {
            Parts parts;
            for (int i = 0; i < 30000; ++i) {
                // Every paragraph uses its own style id, n0 to n29999, yet all the styles carry
                // the same name, so anything keyed by name sees 30,000 duplicates.
                parts.body += paragraph("同名", "<w:pStyle w:val=\"n" + QByteArray::number(i) + "\"/>");
                parts.styles += headingStyle("n" + QByteArray::number(i), "Same", "<w:b/>");
            }
            QTest::newRow("30,000 styles of one name")
                << docx(parts) << result << result << result << result << result;
        }

        // Sizes count what is really inflated, never the directory's claim: a claim of
        // 1 TB over a few bytes reads those bytes.
        QTest::newRow("entry claiming 1 TB") << handDocx(withBody({}),
                                                         [](HandZip& zip) {
                                                             // The third argument is the size written into the
                                                             // zip directory; the data actually deflated is only
                                                             // the word small.
                                                             zip.add(QStringLiteral("word/media/huge.bin"),
                                                                     HandZip::deflate("small"), 1ull << 40);
                                                         })
                                             << result << result << result << result << result;
        {
            Parts parts = withBody({});
            // The package is rebuilt entry by entry so that only word/document.xml carries the
            // false 1 TB size, while every other part is added as it is.
            QList<QPair<QString, QByteArray>> all = entries(parts);
            HandZip zip;
            for (const auto& [name, bytes] : all) {
                if (name == QLatin1String("word/document.xml"))
                    zip.add(name, HandZip::deflate(bytes), 1ull << 40);
                else
                    zip.add(name, bytes);
            }
            QTest::newRow("main part claiming 1 TB")
                << zip.bytes() << result << result << result << result << result;
        }
        {
            // One compressed stream of 200 MiB of zero bytes, added under two names, inflates to
            // 400 MiB from a small file. Only the text path still answers with a result.
            const HandZip::Data zeros = HandZip::deflate({}, 0, 200ll << 20);
            QTest::newRow("zip bomb of zeros")
                << handDocx(withBody({}),
                            [&](HandZip& zip) {
                                zip.add(QStringLiteral("word/media/zeros1.bin"), zeros);
                                zip.add(QStringLiteral("word/media/zeros2.bin"), zeros);
                            })
                << refused << refused << refused << result << refused;
        }
        {
            Parts parts = withBody({});
            parts.rels = relationship("rId7", "header", "header1.xml");
            // The empty header's closing tag is swapped for an opening paragraph, run and text.
            // The 270 MiB of the letter a deflated after it therefore becomes a single text node,
            // closed by the suffix argument.
            const QByteArray start = header({}).replace("</w:hdr>", "<w:p><w:r><w:t>");
            QTest::newRow("text bomb in a header")
                << handDocx(parts,
                            [&](HandZip& zip) {
                                zip.add(
                                    QStringLiteral("word/header1.xml"),
                                    HandZip::deflate(start, 'a', 270ll << 20, "</w:t></w:r></w:p></w:hdr>"));
                            })
                << refused << refused << refused << declined << refused;
        }
        {
            Parts parts = withBody({});
            // 50,000 empty stored media entries are refused by the composing paths and the
            // package, and the text path declines. The 9,000 one-byte entries below are accepted
            // everywhere, so the default entry cap lies between the two counts.
            QTest::newRow("50,000 entries")
                << handDocx(parts,
                            [](HandZip& zip) {
                                for (int i = 0; i < 50000; ++i)
                                    zip.add(QStringLiteral("word/media/e%1.bin").arg(i), HandZip::stored({}));
                            })
                << refused << refused << refused << declined << refused;
            QTest::newRow("9,000 entries")
                << handDocx(parts,
                            [](HandZip& zip) {
                                for (int i = 0; i < 9000; ++i)
                                    zip.add(QStringLiteral("word/media/e%1.bin").arg(i),
                                            HandZip::stored("e"));
                            })
                << result << result << result << result << result;
        }

        // Many attributes, declarations and relationships cost linear time.
        {
            Parts parts;
            // mc:Ignorable marks the x prefix as ignorable, so half of the attributes below are in
            // a namespace a reader may skip and half are in w.
            parts.rootAttributes = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                   "xmlns:x=\"urn:extension\" mc:Ignorable=\"x\"";
            QByteArray attributes;
            for (int i = 0; i < 100000; ++i)
                attributes +=
                    " w:a" + QByteArray::number(i) + "=\"1\" x:b" + QByteArray::number(i) + "=\"2\"";
            // All 200,000 attributes sit on one jc element, and a second paragraph after it must
            // still be read.
            parts.body = paragraph("属性", "<w:jc w:val=\"left\"" + attributes + "/>") + paragraph("完");
            QTest::newRow("200,000 attributes on one element")
                << docx(parts) << result << result << result << result << result;
        }
        {
            // The declarations are on the root, so each of the 20,000 paragraphs lies in the scope
            // of all 200,000. Work repeated per element over the declarations would run to 4
            // billion steps.
            Parts parts = withBody(repeated(paragraph("段"), 20000));
            for (int i = 0; i < 200000; ++i)
                parts.rootAttributes +=
                    " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
            QTest::newRow("200,000 namespace declarations, 20,000 paragraphs")
                << docx(parts) << result << result << result << result << result;
        }
        {
            Parts parts;
            for (int i = 0; i < 50000; ++i) {
                // Ids run from rId100 to rId50099, one relationship per hyperlink. After the loop,
                // all 50,000 hyperlinks go into one paragraph.
                const QByteArray id = "rId" + QByteArray::number(100 + i);
                parts.body += "<w:hyperlink r:id=\"" + id + "\"><w:r><w:t>链接</w:t></w:r></w:hyperlink>";
                parts.rels +=
                    relationship(id, "hyperlink", "https://example.com/" + QByteArray::number(i), true);
            }
            parts.body = "<w:p>" + parts.body + "</w:p>";
            QTest::newRow("50,000 hyperlinks")
                << docx(parts) << result << result << result << result << result;
        }

        {
            // Before, each mention was parsed and kept again, and stored over the filled one.
            Parts parts = withBody({});
            // All 5,000 relationships point at the same header1.xml, which holds 20,000
            // paragraphs; parsing it once per relationship would mean 100 million paragraphs.
            for (int i = 0; i < 5000; ++i)
                parts.rels += relationship("rIdH" + QByteArray::number(i), "header", "header1.xml");
            parts.extra = {
                {QStringLiteral("word/header1.xml"), header(repeated(paragraph("页眉页眉页眉页眉"), 20000))}};
            QTest::newRow("one large header named 5,000 times")
                << docx(parts) << result << result << result << result << result;
        }
        {
            Parts parts;
            const QByteArray a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
            // Each picture gets its own docPr id (0 to 4999), its own rIdP relationship and its
            // own folder (m0 to m4999). Every file, though, is named image.png and holds only a
            // four-byte stub.
            for (int i = 0; i < 5000; ++i) {
                const QByteArray n = QByteArray::number(i);
                parts.body += "<w:r><w:drawing><wp:inline><wp:docPr id=\"" + n + "\" name=\"图\"/><a:blip " +
                              a + " r:embed=\"rIdP" + n + "\"/></wp:inline></w:drawing></w:r>";
                parts.rels += relationship("rIdP" + n, "image", "m" + n + "/image.png");
                parts.extra.append({QStringLiteral("word/m%1/image.png").arg(i), QByteArray("\x89PNG", 4)});
            }
            parts.body = paragraph("图") + "<w:p>" + parts.body + "</w:p>" + paragraph("完");
            // Into itself the pictures come twice: more entries than a package may hold.
            QTest::newRow("5,000 pictures of one name")
                << docx(parts) << result << result << refused << result << result;
        }
        {
            Parts parts;
            // List numbers start at 1; each paragraph uses its own numId, and each num points at
            // the abstractNum of the same number.
            for (int i = 1; i <= 10000; ++i) {
                const QByteArray n = QByteArray::number(i);
                parts.body += paragraph("条目", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + n +
                                                    "\"/></w:numPr>");
                parts.numbering +=
                    "<w:abstractNum w:abstractNumId=\"" + n + "\"><w:lvl w:ilvl=\"0\"/></w:abstractNum>";
            }
            for (int i = 1; i <= 10000; ++i) {
                const QByteArray n = QByteArray::number(i);
                parts.numbering +=
                    "<w:num w:numId=\"" + n + "\"><w:abstractNumId w:val=\"" + n + "\"/></w:num>";
            }
            QTest::newRow("10,000 lists") << docx(parts) << result << result << result << result << result;
        }

        // Ids at the largest int: what the briefing would number past it declines.
        {
            // intMax appears as text in both the start and end ids of the bookmark; the material
            // path keeps it, while style and into-itself decline.
            Parts parts = withBody("<w:p><w:bookmarkStart w:id=\"" + intMax +
                                   "\" w:name=\"大\"/><w:bookmarkEnd w:id=\"" + intMax + "\"/></w:p>");
            QTest::newRow("bookmark id 2147483647")
                << docx(parts) << result << declined << declined << result << result;
        }
        {
            Parts parts = withBody("<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"" + intMax +
                                   "\" name=\"大\"/></wp:inline></w:drawing></w:r></w:p>");
            QTest::newRow("drawing id 2147483647")
                << docx(parts) << result << declined << declined << result << result;
        }
        {
            // Only the style path declines here, unlike the bookmark and drawing rows, where
            // into-itself declines too.
            Parts parts = withBody({});
            parts.numbering = "<w:abstractNum w:abstractNumId=\"" + intMax + "\"/><w:num w:numId=\"" +
                              intMax + "\"><w:abstractNumId w:val=\"" + intMax + "\"/></w:num>";
            QTest::newRow("list numbers 2147483647")
                << docx(parts) << result << declined << result << result << result;
        }
        {
            Parts parts = withBody({});
            // A relationship id carrying the largest int is accepted by every path.
            parts.rels = relationship("rId" + intMax, "hyperlink", "https://example.com/", true);
            QTest::newRow("relationship rId2147483647")
                << docx(parts) << result << result << result << result << result;
        }
    }

    void survives()
    {
        QFETCH(QByteArray, document);
        QFETCH(Outcome, material);
        QFETCH(Outcome, style);
        QFETCH(Outcome, itself);
        QFETCH(Outcome, text);
        QFETCH(Outcome, package);
        // Comparing the outcomes as strings makes a failing row print the names of both outcomes.
        QCOMPARE(toString(asMaterial(document)), toString(material));
        QCOMPARE(toString(asStyle(document)), toString(style));
        QCOMPARE(toString(intoItself(document)), toString(itself));
        QCOMPARE(toString(asText(document)), toString(text));
        QCOMPARE(toString(asPackage(document)), toString(package));
    }

    // A refused document reaches no engine: the material is skipped, the style fails.
    void refusedGoesToNoEngine()
    {
        int enginesAsked = 0;
        // The factory counts every engine it is asked for and returns none, so any engine use
        // shows in enginesAsked.
        ComposingBriefingMaker maker([&] {
            ++enginesAsked;
            return std::unique_ptr<BriefingMaker>();
        });
        maker.setStyle(plainStyle(), QStringLiteral("样式"));
        // Only 5,000 nested runs, far fewer than in the survives rows, are enough for the material
        // to be skipped as too large.
        const QByteArray deep = docx(withBody("<w:p>" + nested("<w:r>", {}, "</w:r>", 5000) + "</w:p>"));
        try {
            maker.make(deep, QStringLiteral("深"), fields());
            QFAIL("a refused material made a briefing");
        } catch (const MaterialSkipped& skipped) {
            QCOMPARE(skipped.reason(), SkipReason::tooLarge);
        }
        // A refusal leaves the maker usable: the next plain material still makes a non-empty
        // briefing.
        QVERIFY(!maker.make(plainMaterial(), QStringLiteral("材料"), fields()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(StyleFailure, maker.setStyle(deep, QStringLiteral("深")));
        QCOMPARE(enginesAsked, 0);
    }

    // Materials made together come out as each made alone: the same briefings (their
    // bodies; lists get fresh random ids each time), the same skips. One asked for out of
    // turn is made alone, and a worker given up on the batch (its answer late) leaves
    // every material to be made alone.
    void preparedAsAlone()
    {
        int enginesAsked = 0;
        ComposingBriefingMaker maker([&] {
            ++enginesAsked;
            return std::unique_ptr<BriefingMaker>();
        });
        maker.setStyle(plainStyle(), QStringLiteral("样式"));
        const QByteArray deep = docx(withBody("<w:p>" + nested("<w:r>", {}, "</w:r>", 5000) + "</w:p>"));
        const QList<UpcomingMaterial> materials = {{plainMaterial(), QStringLiteral("一")},
                                                   {deep, QStringLiteral("深")},
                                                   {docx(withBody(paragraph("其二"))), QStringLiteral("二")},
                                                   {plainMaterial(), QStringLiteral("三")}};
        // made returns the document.xml of the made briefing, or a line naming the skip reason, so
        // made and skipped materials compare in one list.
        const auto made = [&](const UpcomingMaterial& material) {
            try {
                return ZipPackage::read(maker.make(material.document, material.name, fields()))
                    .entry(QStringLiteral("word/document.xml"));
            } catch (const MaterialSkipped& skipped) {
                return QByteArray("skipped: ") + skipped.reason().toUtf8();
            }
        };
        QList<QByteArray> alone;
        for (const UpcomingMaterial& material : materials)
            alone << made(material);
        // The deep second material is the one expected to be skipped, and the batch comparison
        // below requires it to stay skipped.
        QCOMPARE(alone[1], QByteArray("skipped: ") + SkipReason::tooLarge.toUtf8());
        // composedCount is cumulative. After the batch it must be exactly double, so preparing
        // plus the later make calls compose each material once more, never twice.
        const int composedAlone = maker.composedCount();

        // Recording the parser's starts lets the batch be checked to reuse the running worker
        // rather than start another.
        const int starts = maker.parser().starts();
        maker.prepare(materials, fields());
        QList<QByteArray> together;
        for (const UpcomingMaterial& material : materials)
            together << made(material);
        QCOMPARE(together, alone);
        QCOMPARE(maker.composedCount(), 2 * composedAlone);
        QCOMPARE(maker.parser().starts(), starts);

        // Out of turn: the third asked for first is made alone, and so is the rest.
        maker.prepare(materials, fields());
        QCOMPARE(made(materials[2]), alone[2]);
        QCOMPARE(made(materials[0]), alone[0]);
        QCOMPARE(made(materials[1]), alone[1]);

        // Given up on the batch: the worker is replaced and each is made alone.
        maker.setTimeout(1);
        // 400 materials (the four repeated 100 times) under a timeout of 1 make the maker give up
        // on the batch.
        QList<UpcomingMaterial> many;
        for (int i = 0; i < 100; ++i)
            many += materials;
        maker.prepare(many, fields());
        // The normal timeout is restored before the materials are made alone, so only the batch is
        // given up on.
        maker.setTimeout(20000);
        together.clear();
        for (const UpcomingMaterial& material : materials)
            together << made(material);
        QCOMPARE(together, alone);
        // Exactly one new start: the worker given up on is replaced once.
        QCOMPARE(maker.parser().starts(), starts + 1);
        QCOMPARE(enginesAsked, 0);
    }

    // Text is capped, not refused: the first 8 M characters are enough to find it by.
    void textCapped()
    {
        Parts parts;
        // maxChars plus 1000 letters sit in one text node; extract keeps the first maxChars and
        // drops the rest.
        parts.body = "<w:p><w:r><w:t>" + QByteArray(DocxText::maxChars + 1000, 'a') + "</w:t></w:r></w:p>";
        const auto text = DocxText::extract(docx(parts));
        QVERIFY(text);
        QCOMPARE(text->size(), DocxText::maxChars);
    }

    // Limits given to the reader are the ones it keeps.
    void limits_data()
    {
        QTest::addColumn<PackageLimits>("limits");
        QTest::addColumn<bool>("refused");
        // total is the sum of the plain package's part sizes before compression, the same bytes a
        // total limit counts.
        const qint64 total = [] {
            qint64 sum = 0;
            for (const auto& entry : entries(withBody({})))
                sum += entry.second.size();
            return sum;
        }();
        QTest::newRow("defaults") << PackageLimits() << false;
        // PackageLimits takes the entry count, the largest size of one entry and the total size,
        // in that order. The plain package has 6 entries, so 6 passes and 5 refuses; a total equal
        // to the sum passes, while one byte less refuses.
        QTest::newRow("total exactly") << PackageLimits{10000, 1 << 20, total} << false;
        QTest::newRow("one byte less in all") << PackageLimits{10000, 1 << 20, total - 1} << true;
        QTest::newRow("entries exactly") << PackageLimits{6, 1 << 20, 1 << 20} << false;
        QTest::newRow("one entry too many") << PackageLimits{5, 1 << 20, 1 << 20} << true;
        // 300 bytes per entry refuses because at least one of the six parts is larger than that.
        QTest::newRow("small entries only") << PackageLimits{10000, 300, 1 << 20} << true;
    }

    void limits()
    {
        QFETCH(PackageLimits, limits);
        QFETCH(bool, refused);
        const QByteArray document = docx(withBody({}));
        bool wasRefused = false;
        try {
            const ZipPackage package = ZipPackage::read(document, limits);
            // An accepted package must still list all six parts.
            QCOMPARE(package.names().size(), 6);
        } catch (const DocumentRefused&) {
            wasRefused = true;
        }
        QCOMPARE(wasRefused, refused);
    }
};

// A GUI-less main: the tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(TestHostileDocx)
#include "tst_hostiledocx.moc"
