#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's arguments: --help, --version and an optional session journal to reopen.
class CommandLine
{
public:
    enum class Action
    {
        Run,     // open the window, and the session when one was given
        Help,    // print helpText() and stop
        Version, // print versionText() and stop
        Error    // print errorText() and stop with a failure
    };

    CommandLine();

    // arguments as QCoreApplication::arguments() gives them, the program first.
    Action parse(const QStringList& arguments);

    QString sessionFile() const { return m_sessionFile; }
    QString helpText() const;
    QString versionText() const;
    QString errorText() const { return m_error; }

    static constexpr const char* kVersion = "3.02";

private:
    QCommandLineParser m_parser;
    QString m_sessionFile;
    QString m_error;
};
