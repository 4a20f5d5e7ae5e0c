/*
 * Wraps a QCommandLineParser that knows --help, --version and one optional session file. parse()
 * first clears the previous result, then reports an error, a request for help or version, or a run
 * that keeps the file for sessionFile(). Help and version are checked before the number of files.
 */
#include "commandline.h"

#include <QCoreApplication>

CommandLine::CommandLine()
{
    m_parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Desktop companion of the KX740R insulation-resistance tester."));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addPositionalArgument(
        QStringLiteral("session"),
        QCoreApplication::translate("CommandLine", "A session journal (.csv) to show once the window is up."),
        QStringLiteral("[session]"));
}

CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    // Cleared first, so a failed or help-only parse keeps no file or error from an earlier call.
    m_sessionFile.clear();
    m_error.clear();
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Action::Error;
    }
    if (m_parser.isSet(QStringLiteral("help")))
        return Action::Help;
    if (m_parser.isSet(QStringLiteral("version")))
        return Action::Version;
    const QStringList files = m_parser.positionalArguments();
    // Two or more files is an error naming the count: three files give "not 3". No file leaves the
    // session file empty.
    if (files.size() > 1) {
        m_error = QCoreApplication::translate("CommandLine", "Only one session file can be opened, not %1.")
                      .arg(files.size());
        return Action::Error;
    }
    m_sessionFile = files.value(0);
    return Action::Run;
}

QString CommandLine::helpText() const
{
    return m_parser.helpText();
}

QString CommandLine::versionText() const
{
    return QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QLatin1String(kVersion));
}
