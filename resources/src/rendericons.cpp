// Renders the SVG sources in this folder into the PNG icons (and the Windows .ico) one level up.
// Run by hand after changing an icon; the build uses the committed PNGs.
//   g++ -std=c++17 -fPIC rendericons.cpp -o /tmp/rendericons $(pkg-config --cflags --libs Qt5Svg Qt5Gui)
//   (cd resources/src && QT_QPA_PLATFORM=offscreen /tmp/rendericons)
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

static QImage render(const QString& svg, int size)
{
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    return image;
}

// An .ico whose entries are PNG images (understood by Windows Vista and later).
static bool writeIco(const QString& svg, const QString& path, const QList<int>& sizes)
{
    QList<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        render(svg, size).save(&buffer, "PNG");
        pngs << data;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size());
    quint32 offset = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i) {
        const quint8 dim = sizes[i] >= 256 ? 0 : quint8(sizes[i]);
        out << dim << dim << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(pngs[i].size())
            << offset;
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs)
        out.writeRawData(png.constData(), png.size());
    return out.status() == QDataStream::Ok;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList icons = {"connect", "disconnect", "options", "help",
                               "exit",    "save",       "delete",  "kx740r"};
    bool ok = true;
    for (const QString& name : icons) {
        if (!render(name + ".svg", 32).save("../" + name + ".png")) {
            std::fprintf(stderr, "cannot write %s.png\n", qPrintable(name));
            ok = false;
        }
    }
    ok = writeIco("kx740r.svg", "../kx740r.ico", {16, 24, 32, 48, 256}) && ok;
    return ok ? 0 : 1;
}
