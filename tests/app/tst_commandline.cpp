/*
 * Checks command-line handling in two ways: CommandLine::parse is fed argument lists directly and
 * must return an action, a session file and an error text, and the built program is also started
 * as a child process with real arguments, so its exit code and printed text can be checked. In the
 * parse rows the first argument stands for the program name. The process rows leave it out because
 * QProcess starts the program by path.
 */
#include "commandline.h"

#include <QProcess>
#include <QtTest>

// Registering the enum lets a QTest data column hold CommandLine::Action values.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void program_data();
    void program();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("session");

    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{"kx740r"} << A::Run << "";
    QTest::newRow("session") << QStringList{"kx740r", "run.csv"} << A::Run << "run.csv";
    QTest::newRow("--help") << QStringList{"kx740r", "--help"} << A::Help << "";
    QTest::newRow("-h") << QStringList{"kx740r", "-h"} << A::Help << "";
    // Help is still the action when a file follows it, and no session file is kept.
    QTest::newRow("help before a file") << QStringList{"kx740r", "--help", "run.csv"} << A::Help << "";
    QTest::newRow("--version") << QStringList{"kx740r", "--version"} << A::Version << "";
    QTest::newRow("-v") << QStringList{"kx740r", "-v"} << A::Version << "";
    QTest::newRow("unknown option") << QStringList{"kx740r", "--bogus"} << A::Error << "";
    QTest::newRow("two files") << QStringList{"kx740r", "a.csv", "b.csv"} << A::Error << "";
    // "--" ends the options, so the argument after it is taken as a file name even though it reads
    // like an option.
    QTest::newRow("a file named like an option")
        << QStringList{"kx740r", "--", "--help"} << A::Run << "--help";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, session);

    CommandLine line;
    QCOMPARE(line.parse(arguments), action);
    QCOMPARE(line.sessionFile(), session);
    // An error text is expected exactly when the action is Error, and must be empty for every
    // other action.
    QCOMPARE(line.errorText().isEmpty(), action != CommandLine::Action::Error);
}

void TestCommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // out is matched as a prefix of standard output, and an empty out demands no output at all;
    // err is matched anywhere in standard error, and an empty err checks nothing, since every
    // string contains the empty string.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: "
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "kx740r 3.02\n"
                               << "";
    // Both error rows expect exit code 2 and the reason printed on standard error.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "Unknown option 'bogus'.";
    QTest::newRow("two files") << QStringList{"a.csv", "b.csv"} << 2 << ""
                               << "Only one session file";
}

// The program itself answers and stops without a window: no session file called --help.
void TestCommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess process;
    // KX_PROGRAM is a macro string that names the program to run.
    process.start(QStringLiteral(KX_PROGRAM), arguments);
    QVERIFY(process.waitForStarted());
    // A window would wait for the user for ever; the generous limit only ends a hung run.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("the program opened its window instead of answering");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    // On failure the captured output itself is printed as the message.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // The help text must also name --version and the optional [session] argument.
    if (arguments.first() == QLatin1String("--help")) {
        QVERIFY(stdOut.contains(QStringLiteral("--version")));
        QVERIFY(stdOut.contains(QStringLiteral("[session]")));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
