// options.xml: window geometry, dock layout and the four sampling options.
#include "filefailurebox.h"
#include "mydmm.h"
#include "optionslocation.h"
#include "widget.h"
#include "windowstatecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

OptionsLocation optionsLocation(const QString& programDir)
{
    return OptionsLocation(programDir, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// A FIFO would block the start until someone writes to it, a device would feed the reader for
// ever; a symbolic link to a regular file is fine.
bool isRegularFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Saving renames a new file over the old one: never over a FIFO, a device, a directory or a
// dangling link.
bool mayReplace(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() || (!info.exists() && !info.isSymLink());
}

void writeTextElement(QXmlStreamWriter& xml, const QString& name, const QString& text)
{
    xml.writeStartElement(name);
    xml.writeCharacters(text);
    xml.writeEndElement();
}

} // namespace

void Widget::saveSettings()
{
    // Written beside the old file and renamed over it only when complete, so a crash or a
    // full disk part-way never leaves a truncated options.xml behind.
    const OptionsLocation where = optionsLocation(m_settingsDir);
    const QString path = where.writePath();
    if (!where.besideProgram())
        QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!mayReplace(path) || !file.open(QIODevice::WriteOnly)) {
        if (!m_quietSettings)
            FileFailureBox::warn(this, path,
                                 mayReplace(path) ? file.errorString() : tr("not a regular file"));
        return;
    }

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("options"));
    writeTextElement(xml, QStringLiteral("Geometry"), QString::fromLatin1(saveGeometry().toHex()));
    writeTextElement(xml, QStringLiteral("State"), QString::fromLatin1(saveState(0).toHex()));
    writeTextElement(xml, QStringLiteral("SamplePoints"), QString::number(dmm->samplePoints()));
    writeTextElement(xml, QStringLiteral("Infinite"), QString::number(dmm->isInfinite() ? 1 : 0));
    writeTextElement(xml, QStringLiteral("SampleRate"), QString::number(dmm->sampleRate()));
    writeTextElement(xml, QStringLiteral("SkipRepeat"), QString::number(dmm->isSkipRepeat() ? 1 : 0));
    xml.writeEndElement();
    xml.writeEndDocument();

    // QSaveFile::commit() in Qt 5 does not notice a failed flush of its write buffer and would
    // rename the truncated file over the old one, so the buffer is flushed and checked here.
    QString reason;
    if (xml.hasError() || !file.flush()) {
        reason = file.errorString();
        file.cancelWriting();
    }
    if (!file.commit() && !m_quietSettings)
        FileFailureBox::warn(this, path, reason.isEmpty() ? file.errorString() : reason);
}

void Widget::restoreSettings()
{
    const QString path = optionsLocation(m_settingsDir).readPath();
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return;

    // Names are matched wherever they stand; only the first run of text of an element counts.
    QString current;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() != QLatin1String("options"))
                current = xml.name().toString();
            continue;
        }
        if (token != QXmlStreamReader::Characters || current.isEmpty() || xml.isWhitespace())
            continue;

        const QString text = xml.text().toString();
        const int n = text.toInt(nullptr, 10);
        if (current == QLatin1String("Geometry"))
            restoreReachableGeometry(QByteArray::fromHex(text.toLatin1()));
        else if (current == QLatin1String("State"))
            restoreStateWithBars(QByteArray::fromHex(text.toLatin1()));
        else if (current == QLatin1String("SamplePoints"))
            dmm->setSamplePoints(n);
        else if (current == QLatin1String("Infinite"))
            dmm->setInfinite(n != 0);
        else if (current == QLatin1String("SampleRate"))
            dmm->setSampleRate(n);
        else if (current == QLatin1String("SkipRepeat"))
            dmm->setSkipRepeat(n != 0);
        current.clear();
    }
    file.close();
}

void Widget::restoreReachableGeometry(const QByteArray& geometry)
{
    if (restoreGeometry(geometry))
        keepGeometryReachable();
}

void Widget::restoreStateWithBars(const QByteArray& state)
{
    // Qt's own reader can crash on a damaged blob: only a state that fits this window's docks
    // and toolbars is applied.
    if (WindowStateCheck::forWindow(*this).accepts(state, 0) && restoreState(state, 0))
        showHiddenBars();
}
