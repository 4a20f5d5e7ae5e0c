#include "commandline.h"
#include "widget.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(CommandLine::kVersion));

    // Parsed after the application object, which takes its own options (-platform, -style) out.
    CommandLine commandLine;
    switch (commandLine.parse(QApplication::arguments())) {
    case CommandLine::Action::Help:
        QTextStream(stdout) << commandLine.helpText();
        return 0;
    case CommandLine::Action::Version:
        QTextStream(stdout) << commandLine.versionText();
        return 0;
    case CommandLine::Action::Error:
        QTextStream(stderr)
            << commandLine.errorText() << '\n'
            << QApplication::translate("CommandLine", "See %1 --help.").arg(QApplication::applicationName())
            << '\n';
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    Widget w;
    w.show();
    // The session is reopened once the window is up; a file that cannot be read is reported
    // there, with its name and the reason.
    const QString path = commandLine.sessionFile();
    if (!path.isEmpty())
        QTimer::singleShot(0, &w, [&w, path]() { w.openSession(path); });
    return app.exec();
}
