// kx740r-tests: the insulation tests of a session journal as CSV on standard output, one line
// per test, with marks, ratios, temperature correction and verdict; with --report a PDF report
// of the tests of one asset instead; with --save, --import or --history the history of the
// asset (see HistoryCommand). Exit status 0; 2 with one line on standard error when the file
// cannot be read or written or an option is wrong.
#include "csvline.h"
#include "historycommand.h"
#include "insulationcriteria.h"
#include "journaltests.h"
#include "reportdata.h"
#include "reportwriter.h"
#include "temperaturecorrection.h"
#include "testcsv.h"
#include "testfinder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Writes the message as one prefixed line on standard error and returns 2, so main can end any
// check with return fail(...).
int fail(const QString& message)
{
    QTextStream(stderr) << "kx740r-tests: " << message << '\n';
    return 2;
}

// Scans the raw arguments before any Qt application exists, because the kind of application has to
// be chosen before the parser can run. Both "--report OUT" and "--report=OUT" match, 9 being the
// length of "--report=", and arguments after "--" are positional, so a journal named --report
// there is not taken as the option.
bool wantsReport(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--report") == 0 || std::strncmp(argv[i], "--report=", 9) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Only a report needs Qt Gui (fonts, PDF); it draws on no screen.
    std::unique_ptr<QCoreApplication> application;
    if (wantsReport(argc, argv)) {
        // Set before QGuiApplication is constructed, since the platform plugin is picked at
        // construction; offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Starting the platform may warn about the session (no XDG_RUNTIME_DIR); errors stay one line.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        application = std::make_unique<QGuiApplication>(argc, argv);
        // Restoring the previous handler right after construction lets every later warning and
        // error reach standard error as usual.
        qInstallMessageHandler(previous);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Everything below uses this reference, whichever application class was made.
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("kx740r-tests"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the insulation tests in a session journal and prints one CSV line per test."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("journal"), QStringLiteral("Session journal (CSV)."));
    const QCommandLineOption temperature(QStringLiteral("temperature"),
                                         QStringLiteral("Insulation temperature in \u00B0C (-40..150)."),
                                         QStringLiteral("C"));
    const QCommandLineOption reference(QStringLiteral("reference"),
                                       QStringLiteral("Reference temperature, 40 (default) or 20 \u00B0C."),
                                       QStringLiteral("40|20"), QStringLiteral("40"));
    const QCommandLineOption ratedKv(QStringLiteral("rated-kv"),
                                     QStringLiteral("Rated line-to-line voltage of the machine in kV."),
                                     QStringLiteral("KV"), QStringLiteral("0"));
    const QCommandLineOption winding(
        QStringLiteral("winding"),
        QStringLiteral("Winding: old (before about 1970, field windings, others; "
                       "default), form (form-wound), random (random-wound)."),
        QStringLiteral("old|form|random"), QStringLiteral("old"));
    const QCommandLineOption thermalClass(
        QStringLiteral("class"), QStringLiteral("Thermal class A, B, F or H."), QStringLiteral("A|B|F|H"));
    const QCommandLineOption until(
        QStringLiteral("until"),
        QStringLiteral("Judge each test as it stood at this elapsed time and add the early PI estimate."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Write a PDF report of the tests instead of CSV."),
                                    QStringLiteral("OUT.pdf"));
    const QCommandLineOption testList(
        QStringLiteral("tests"),
        QStringLiteral("Report or save these tests (numbers as in the CSV), e.g. 1,3,5; "
                       "default every test."),
        QStringLiteral("LIST"));
    const QCommandLineOption asset(QStringLiteral("asset"),
                                   QStringLiteral("The asset the report is for; with --save or --import "
                                                  "SITE/ASSET in the history."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption point(QStringLiteral("point"),
                                   QStringLiteral("Test point of the next reported test (U-E, V-E, ...); "
                                                  "repeat in the order of the tests. With --save or "
                                                  "--import the test point to save under."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption location(QStringLiteral("location"), QStringLiteral("Where the asset is."),
                                      QStringLiteral("TEXT"));
    const QCommandLineOption operatorName(QStringLiteral("operator"), QStringLiteral("Who tested."),
                                          QStringLiteral("NAME"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("The tester's serial number or asset tag."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption notes(QStringLiteral("notes"), QStringLiteral("Notes for the report."),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption ambient(QStringLiteral("ambient"),
                                     QStringLiteral("Ambient temperature in \u00B0C."), QStringLiteral("C"));
    const QCommandLineOption humidity(QStringLiteral("humidity"), QStringLiteral("Relative humidity in %."),
                                      QStringLiteral("PERCENT"));
    const QCommandLineOption pageSize(QStringLiteral("page-size"),
                                      QStringLiteral("A4 or Letter; default from the locale."),
                                      QStringLiteral("A4|Letter"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing report."));
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("Save the tests of the journal to the history under "
                                                 "--asset SITE/ASSET --point NAME."));
    const QCommandLineOption importFolder(
        QStringLiteral("import"),
        QStringLiteral("Save the tests of every session journal in FOLDER to the history under "
                       "--asset SITE/ASSET --point NAME, skipping those saved before."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption history(
        QStringLiteral("history"), QStringLiteral("Print the tests saved under a test point, oldest first."),
        QStringLiteral("SITE/ASSET/POINT"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The history: sqlite:PATH or postgresql://user@host:port/db; "
                       "default the file in the user's data folder."),
        QStringLiteral("URL"));
    const QCommandLineOption progress(QStringLiteral("progress"),
                                      QStringLiteral("With --import, a line per test as it is saved."));
    parser.addOptions({temperature, reference,    ratedKv, winding,  thermalClass, until,
                       report,      testList,     asset,   point,    location,     operatorName,
                       serial,      notes,        ambient, humidity, pageSize,     force,
                       save,        importFolder, history, database, progress});
    // process handles --help and unknown or malformed options itself and ends the program there.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Each flag adds 0 or 1, so --save together with --report makes 2 and is refused.
    const int historyActions = int(parser.isSet(save)) + int(parser.isSet(importFolder)) +
                               int(parser.isSet(history)) + int(parser.isSet(report));
    if (historyActions > 1)
        return fail(QStringLiteral("--save, --import, --history and --report go one at a time"));
    // Only --import and --history work without a journal; --save, --report and the plain CSV
    // output all need exactly one.
    const bool withJournal = !parser.isSet(importFolder) && !parser.isSet(history);
    if (withJournal && args.size() != 1)
        return fail(QStringLiteral("give one journal file (see --help)"));
    if (!withJournal && !args.isEmpty())
        return fail(QStringLiteral("--import and --history take no journal file"));

    InsulationCriteria::Conditions conditions;
    bool ok = false;
    const double referenceC = parser.value(reference).toDouble(&ok);
    // "40.0" also parses to 40 and is accepted; any other number, such as 30, is refused.
    if (!ok || (referenceC != 40.0 && referenceC != 20.0))
        return fail(QStringLiteral("--reference is 40 or 20"));
    if (parser.isSet(temperature)) {
        const double t = parser.value(temperature).toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("--temperature takes a number of \u00B0C"));
        // The correction exists only when --temperature is given; otherwise conditions keep their
        // default correction.
        conditions.correction = TemperatureCorrection(t, referenceC);
        // Out of range is no usage error: every verdict says why it is incomplete.
        if (!conditions.correction.isValid())
            QTextStream(stderr) << "kx740r-tests: " << conditions.correction.error() << ": no correction\n";
    }
    conditions.ratedKv = parser.value(ratedKv).toDouble(&ok);
    if (!ok || conditions.ratedKv < 0.0)
        return fail(QStringLiteral("--rated-kv takes a voltage in kV"));
    // The winding is compared case-sensitively, while the thermal class below is upper-cased
    // first, so "f" is accepted for class and "Form" is refused for winding.
    const QString w = parser.value(winding);
    if (w == QLatin1String("old"))
        conditions.winding = InsulationCriteria::Winding::Old;
    else if (w == QLatin1String("form"))
        conditions.winding = InsulationCriteria::Winding::Form;
    else if (w == QLatin1String("random"))
        conditions.winding = InsulationCriteria::Winding::Random;
    else
        return fail(QStringLiteral("--winding is old, form or random"));
    if (parser.isSet(thermalClass)) {
        const QString c = parser.value(thermalClass).toUpper();
        if (c == QLatin1String("A"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::A;
        else if (c == QLatin1String("B"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::B;
        else if (c == QLatin1String("F"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::F;
        else if (c == QLatin1String("H"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::H;
        else
            return fail(QStringLiteral("--class is A, B, F or H"));
    }
    // Without --until, TestCsv is given kNoUntil and judges each test as it ended.
    double untilSeconds = TestCsv::kNoUntil;
    if (parser.isSet(until)) {
        untilSeconds = parser.value(until).toDouble(&ok);
        if (!ok || untilSeconds < 0.0)
            return fail(QStringLiteral("--until takes a number of seconds"));
    }

    if (parser.isSet(save) || parser.isSet(importFolder) || parser.isSet(history)) {
        HistoryCommand::Options o;
        // The check above allows only one of these flags, so the order of the conditions does not
        // matter.
        o.action = parser.isSet(save)           ? HistoryCommand::Action::Save
                   : parser.isSet(importFolder) ? HistoryCommand::Action::Import
                                                : HistoryCommand::Action::List;
        // For import and list there are no positional arguments, so value(0) yields an empty
        // journal name.
        o.journal = args.value(0);
        o.folder = parser.value(importFolder);
        o.historyPath = parser.value(history);
        o.asset = parser.value(asset);
        const QStringList points = parser.values(point);
        // Unlike the report, which takes one point per test, a history action saves under a single
        // point.
        if (points.size() > 1)
            return fail(QStringLiteral("one --point to save under"));
        o.point = points.value(0);
        o.database = parser.value(database);
        o.progress = parser.isSet(progress);
        o.operatorName = parser.value(operatorName);
        o.instrumentSerial = parser.value(serial);
        if (parser.isSet(testList) && !parser.isSet(save))
            return fail(QStringLiteral("--tests goes with --save or --report"));
        // A test is saved as it ended, never as it stood part way.
        if (parser.isSet(until))
            return fail(QStringLiteral("--until goes with the CSV of a journal only"));
        // No journal is read in this branch, so the numbers are only checked to be whole and at
        // least 1; duplicates are kept as given.
        if (parser.isSet(testList)) {
            for (const QString& item : parser.value(testList).split(QLatin1Char(','))) {
                const int n = item.trimmed().toInt(&ok);
                if (!ok || n < 1)
                    return fail(QStringLiteral("--tests: \"%1\" is no test number").arg(item));
                o.tests << n;
            }
        }
        // What is given here overrides what was kept beside each journal.
        SessionConditions given;
        if (parser.isSet(ambient)) {
            given.ambientCelsius = parser.value(ambient).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("--ambient takes a number of \u00B0C"));
        }
        if (parser.isSet(humidity)) {
            given.humidityPercent = parser.value(humidity).toDouble(&ok);
            if (!ok || given.humidityPercent < 0.0 || given.humidityPercent > 100.0)
                return fail(QStringLiteral("--humidity takes a percentage 0..100"));
        }
        // The flags record which options the user actually typed. The edit below therefore
        // overwrites only those, and defaults such as reference 40, rated 0 kV or winding old
        // never replace conditions kept beside a journal.
        const bool setTemperature = parser.isSet(temperature), setReference = parser.isSet(reference),
                   setRated = parser.isSet(ratedKv), setWinding = parser.isSet(winding),
                   setClass = parser.isSet(thermalClass), setNotes = parser.isSet(notes),
                   setAmbient = parser.isSet(ambient), setHumidity = parser.isSet(humidity);
        const double insulationC = conditions.correction.temperature();
        const QString notesText = parser.value(notes);
        // The lambda captures by value, so it holds its own flags, conditions, notes and given
        // values whenever HistoryCommand calls it.
        o.conditionsEdit = [=](SessionConditions* c) {
            if (setTemperature)
                c->insulationCelsius = insulationC;
            if (setReference)
                c->referenceCelsius = referenceC;
            if (setRated)
                c->ratedKv = conditions.ratedKv;
            if (setWinding)
                c->winding = conditions.winding;
            if (setClass)
                c->thermalClass = conditions.thermalClass;
            if (setNotes)
                c->notes = notesText;
            if (setAmbient)
                c->ambientCelsius = given.ambientCelsius;
            if (setHumidity)
                c->humidityPercent = given.humidityPercent;
        };
        QFile out;
        QFile err;
        // If standard output or error cannot be opened as a file, the program ends with status 1
        // and prints nothing.
        if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
            return 1;
        return HistoryCommand::run(o, &out, &err);
    }

    if (parser.isSet(report)) {
        ReportData data;
        data.conditions = conditions;
        // A blank asset name counts as none.
        if (!parser.isSet(asset) || parser.value(asset).trimmed().isEmpty())
            return fail(QStringLiteral("--report needs --asset NAME"));
        data.asset = parser.value(asset);
        data.location = parser.value(location);
        data.operatorName = parser.value(operatorName);
        data.instrumentSerial = parser.value(serial);
        data.notes = parser.value(notes);
        if (parser.isSet(ambient)) {
            data.ambientCelsius = parser.value(ambient).toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("--ambient takes a number of \u00B0C"));
        }
        if (parser.isSet(humidity)) {
            data.humidityPercent = parser.value(humidity).toDouble(&ok);
            if (!ok || data.humidityPercent < 0.0 || data.humidityPercent > 100.0)
                return fail(QStringLiteral("--humidity takes a percentage 0..100"));
        }
        // The points are added to data only later, so this writer serves to take the page size;
        // the writer that writes is built again from the filled data, with this one's page size.
        ReportWriter writer(data);
        if (parser.isSet(pageSize)) {
            // Lower-casing accepts A4, a4, LETTER and so on.
            const QString size = parser.value(pageSize).toLower();
            if (size == QLatin1String("a4"))
                writer.setPageSize(QPageSize(QPageSize::A4));
            else if (size == QLatin1String("letter"))
                writer.setPageSize(QPageSize(QPageSize::Letter));
            else
                return fail(QStringLiteral("--page-size is A4 or Letter"));
        }
        JournalTests journal;
        QString error;
        if (!journal.read(args.first(), &error))
            return fail(error);
        const int count = journal.tests().size();
        QVector<int> chosen;
        // Order and repetition are kept as listed, so --tests 3,1 reports test 3 first, then test
        // 1.
        if (parser.isSet(testList)) {
            for (const QString& item : parser.value(testList).split(QLatin1Char(','))) {
                const int n = item.trimmed().toInt(&ok);
                if (!ok || n < 1 || n > count)
                    return fail(QStringLiteral("--tests: \"%1\" is no test of the journal (1..%2)")
                                    .arg(item)
                                    .arg(count));
                chosen << n;
            }
        } else {
            for (int n = 1; n <= count; ++n)
                chosen << n;
        }
        const QStringList points = parser.values(point);
        // Points pair with the chosen tests by position; with 3 tests and 2 points the third test
        // gets an empty point name from value(i).
        if (points.size() > chosen.size())
            return fail(
                QStringLiteral("%1 --point names for %2 tests").arg(points.size()).arg(chosen.size()));
        data.journalFileName = QFileInfo(args.first()).fileName();
        for (int i = 0; i < chosen.size(); ++i) {
            const int n = chosen.at(i);
            // Test numbers are 1-based and the journal's tests and line ranges are parallel lists,
            // hence n - 1 for both.
            ReportData::Point p =
                ReportData::point(journal.tests().at(n - 1), n, points.value(i), conditions);
            const JournalTests::Lines& lines = journal.lines().at(n - 1);
            p.journalSha256 = lines.sha256;
            p.firstLine = lines.first;
            p.lastLine = lines.last;
            data.points << p;
        }
        ReportWriter filled(data);
        filled.setPageSize(writer.pageSize());
        const QString out = parser.value(report);
        // When the write fails because the file exists and --force is absent, the message says so;
        // any other failure passes on the writer's own error.
        if (!filled.write(out, parser.isSet(force), &error))
            return fail(QFileInfo::exists(out) && !parser.isSet(force)
                            ? QStringLiteral("%1 exists (--force replaces it)").arg(out)
                            : error);
        return 0;
    }

    QFile file(args.first());
    // A folder gets its own message instead of whatever opening it would report.
    if (QFileInfo(file.fileName()).isDir())
        return fail(QStringLiteral("cannot read %1: it is a folder").arg(file.fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    TestFinder finder;
    int entries = 0;
    int skipped = 0;
    // A file with no usable journal lines is refused, and the count of skipped lines helps tell a
    // wrong file from a damaged one.
    if (!finder.readJournal(&file, &entries, &skipped))
        return fail(QStringLiteral("%1 is not a session journal (%2 lines not understood)")
                        .arg(file.fileName())
                        .arg(skipped));
    // A read error part-way through the file is caught here, after parsing, not by the open above.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const bool withEstimate = parser.isSet(until);
    // With --until the header includes the early PI estimate column.
    out.write(CsvLine::join(TestCsv::header(withEstimate)));
    const QVector<InsulationTest>& tests = finder.tests();
    // Tests are numbered from 1 here, the numbers that --tests later takes.
    for (int i = 0; i < tests.size(); ++i)
        out.write(CsvLine::join(TestCsv::fields(i + 1, tests.at(i), conditions, untilSeconds)));
    // Pushes the buffered lines out to standard output before main returns.
    out.flush();
    return 0;
}
