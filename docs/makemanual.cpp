// Turns the Markdown user manual into a PDF with Qt's own text layout and PDF writer.
// Usage: makemanual <manual.md> <output.pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

// The Markdown reader gives code the system's "fixed" font, which without a desktop font set-up
// is a proportional face; code is the only text it gives a family of its own.
static void useMonospaceForCode(QTextDocument& doc)
{
    QTextCharFormat mono;
    mono.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const bool codeBlock = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
                               block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!codeBlock && !format.fontFixedPitch() && !format.hasProperty(QTextFormat::FontFamily))
                continue;
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(mono);
        }
    }
}

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: makemanual <manual.md> <output.pdf>\n");
        return 2;
    }

    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "makemanual: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QPdfWriter writer(args.at(2));
    writer.setTitle(QStringLiteral("KX740R Software User Manual"));
    writer.setCreator(QStringLiteral("KX740R"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    writer.setResolution(300);

    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);
    useMonospaceForCode(doc);
    doc.print(&writer);

    // QPdfWriter reports no errors; an empty or missing file means the write failed.
    QFile out(args.at(2));
    if (!out.exists() || out.size() == 0) {
        std::fprintf(stderr, "makemanual: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
