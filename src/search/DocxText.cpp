#include "search/DocxText.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

const QString wordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// The archive over the bytes; closes itself.
class ZipReader {
public:
    explicit ZipReader(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~ZipReader()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    QStringList names() const
    {
        QStringList result;
        const zip_int64_t count = zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < count; ++i)
            result << QString::fromUtf8(zip_get_name(m_zip, zip_uint64_t(i), 0));
        return result;
    }

    std::optional<QByteArray> entry(const QString& name) const
    {
        zip_stat_t stat;
        if (zip_stat(m_zip, name.toUtf8().constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return std::nullopt;
        zip_file_t* file = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!file)
            return std::nullopt;
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        if (read != zip_int64_t(stat.size))
            return std::nullopt;
        return bytes;
    }

private:
    zip_t* m_zip = nullptr;
};

// Appends the text of one WordprocessingML part; false when the XML is broken.
bool appendPartText(const QByteArray& xml, QString& out)
{
    QXmlStreamReader reader(xml);
    bool inText = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.namespaceUri() != wordNamespace)
                break;
            if (reader.name() == u"t")
                inText = true;
            else if (reader.name() == u"tab")
                out += QLatin1Char('\t');
            else if (reader.name() == u"br" || reader.name() == u"cr")
                out += QLatin1Char('\n');
            break;
        case QXmlStreamReader::EndElement:
            if (reader.namespaceUri() != wordNamespace)
                break;
            if (reader.name() == u"t")
                inText = false;
            else if (reader.name() == u"p")
                out += QLatin1Char('\n');
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                out += reader.text();
            break;
        default: break;
        }
    }
    return !reader.hasError();
}

} // namespace

bool DocxText::isZipPackage(const QByteArray& document)
{
    return document.startsWith("PK\x03\x04");
}

std::optional<QString> DocxText::extract(const QByteArray& docx)
{
    if (!isZipPackage(docx))
        return std::nullopt;
    const ZipReader zip(docx);
    if (!zip.isOpen())
        return std::nullopt;
    const auto body = zip.entry(QStringLiteral("word/document.xml"));
    if (!body)
        return std::nullopt;
    QString text;
    if (!appendPartText(*body, text))
        return std::nullopt;
    // Headers and footers carry the overview table in many styles.
    static const QRegularExpression marginPart(QStringLiteral("^word/(header|footer)\\d*\\.xml$"));
    QStringList margins = zip.names().filter(marginPart);
    margins.sort();
    for (const QString& name : margins) {
        if (const auto part = zip.entry(name))
            appendPartText(*part, text);
    }
    return text;
}
