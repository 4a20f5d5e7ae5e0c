/*
 * Turns an Options value into XML and back, and moves it to and from a path. read() walks the
 * token stream, remembers the last element name and hands that element's first non-blank text to
 * setField(); write() emits only the fields that are set. load() and save() first check what the
 * path is, then delegate to read() and write(). save() writes through QSaveFile, so the old file
 * is replaced only by a full commit.
 */
#include "optionsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kRoot = QStringLiteral("options");
const QString kGeometry = QStringLiteral("Geometry");
const QString kState = QStringLiteral("State");
const QString kSamplePoints = QStringLiteral("SamplePoints");
const QString kInfinite = QStringLiteral("Infinite");
const QString kSampleRate = QStringLiteral("SampleRate");
const QString kSkipRepeat = QStringLiteral("SkipRepeat");

void writeTextElement(QXmlStreamWriter& xml, const QString& name, const QString& text)
{
    xml.writeStartElement(name);
    xml.writeCharacters(text);
    xml.writeEndElement();
}

QString hex(const QByteArray& blob)
{
    return QString::fromLatin1(blob.toHex());
}

void setField(Options& o, const QString& name, const QString& text)
{
    // Parsed before the name is known and unused for Geometry and State; text that is not a
    // decimal number gives 0, so "abc" sets samplePoints to 0 and turns a flag off.
    const int n = text.toInt(nullptr, 10);
    if (name == kGeometry)
        o.geometry = QByteArray::fromHex(text.toLatin1());
    else if (name == kState)
        o.state = QByteArray::fromHex(text.toLatin1());
    else if (name == kSamplePoints)
        o.samplePoints = n;
    else if (name == kInfinite)
        o.infinite = n != 0;
    else if (name == kSampleRate)
        o.sampleRate = n;
    else if (name == kSkipRepeat)
        o.skipRepeat = n != 0;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("OptionsFile", text);
}

} // namespace

Options OptionsFile::read(QIODevice* device)
{
    Options o;
    QString current;
    QXmlStreamReader xml(device);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root names no field and leaves current as it was; any other start tag, known or
            // not, becomes the name for the next text, and setField() ignores names it does not
            // know.
            if (xml.name() != kRoot)
                current = xml.name().toString();
            continue;
        }
        if (token != QXmlStreamReader::Characters || current.isEmpty() || xml.isWhitespace())
            continue;
        setField(o, current, xml.text().toString());
        // Cleared so that further text of the same element, or text after its end tag, is not
        // taken for this field again.
        current.clear();
    }
    return o;
}

bool OptionsFile::write(QIODevice* device, const Options& o)
{
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    if (o.geometry)
        writeTextElement(xml, kGeometry, hex(*o.geometry));
    if (o.state)
        writeTextElement(xml, kState, hex(*o.state));
    if (o.samplePoints)
        writeTextElement(xml, kSamplePoints, QString::number(*o.samplePoints));
    if (o.infinite)
        writeTextElement(xml, kInfinite, QString::number(*o.infinite ? 1 : 0));
    if (o.sampleRate)
        writeTextElement(xml, kSampleRate, QString::number(*o.sampleRate));
    if (o.skipRepeat)
        writeTextElement(xml, kSkipRepeat, QString::number(*o.skipRepeat ? 1 : 0));
    xml.writeEndElement();
    xml.writeEndDocument();
    // hasError() also reports a failed write to the device, so a full disk makes this false.
    return !xml.hasError();
}

bool OptionsFile::load(const QString& path, Options* options, QString* error)
{
    QFile file(path);
    // Checked before opening: QFileInfo follows links, so a link to a regular file passes, while a
    // FIFO or a device is refused without ever being opened.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = tr("Not a regular file.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *options = read(&file);
    return true;
}

bool OptionsFile::save(const QString& path, const Options& options, QString* error)
{
    const QFileInfo info(path);
    // Renaming over a FIFO, a device, a directory or a dangling link would replace it.
    if (!info.isFile() && (info.exists() || info.isSymLink())) {
        if (error)
            *error = tr("%1 is not a regular file.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile::commit() in Qt 5 does not notice a failed flush of its write buffer and would
    // rename the truncated file over the old one, so the buffer is flushed and checked here.
    if (!write(&file, options) || !file.flush()) {
        if (error)
            *error = file.errorString();
        // After cancelWriting(), commit() discards the temporary file and returns false, leaving
        // the old file untouched; the error text set above stays.
        file.cancelWriting();
        file.commit();
        return false;
    }
    // commit() renames the temporary file over path; when it fails the old file stays as it was.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
